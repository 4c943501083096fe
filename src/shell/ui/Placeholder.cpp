// placeholder until the shell's windows land
