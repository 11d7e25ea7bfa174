/*
 * Checks and turns table names into file names inside the database directory. A name is rejected
 * when it could reach outside that directory, and a name without an extension gets ".db".
 */
#include "paradox/TableNames.h"

#include "paradox/Paradox.h"

namespace vertek::paradox {

bool validTableName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name)
        if (ch == '/' || ch == '\\' || ch == '\0' || ch == ':') return false;
    return true;
}

void checkTableName(std::string_view name) {
    if (!validTableName(name))
        throw EngineError("Invalid table name \"" + std::string(name) + "\".");
}

std::string tableFileName(std::string_view name) {
    const auto dot = name.rfind('.');
    // A leading dot does not count as an extension: "orders" becomes "orders.db" and ".x" becomes
    // ".x.db", while "orders.DB" is kept as it is.
    if (dot == std::string_view::npos || dot == 0) return std::string(name) + ".db";
    return std::string(name);
}

}  // namespace vertek::paradox
