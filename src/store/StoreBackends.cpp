#include "store/PgBackend.h"
#include "store/SqliteBackend.h"
#include "store/StoreBackend.h"

// The one place that knows every back end, so that the data-access object
// above them knows none.
std::unique_ptr<StoreBackend> makeStoreBackend(const QString& location) {
    if (PgBackend::isLocation(location)) return std::make_unique<PgBackend>();
    return std::make_unique<SqliteBackend>();
}
