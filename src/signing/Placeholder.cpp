// placeholder until the subsystem's operations land
