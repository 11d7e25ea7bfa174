/*
 * Connects a named connection to a directory by creating a Database for it, and disconnects by
 * releasing and closing that Database. The path cannot change while connected, and database()
 * raises when nothing is open.
 */
#include "paradox/Connection.h"

#include <system_error>

#include "platform/FileLayer.h"

namespace vertek::paradox {

namespace fs = std::filesystem;

Connection::Connection(std::string databaseName) : databaseName_(std::move(databaseName)) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // Destruction must not throw.
    }
}

void Connection::setPath(fs::path directory) {
    if (connected())
        throw EngineError("Cannot change the path of the open database " + databaseName_ + ".");
    path_ = std::move(directory);
}

void Connection::open() {
    if (connected()) return;
    if (path_.empty() || !platform::IsDirectory(path_)) {
        throw EngineError("Directory not found: " + platform::PathToUtf8(path_) + ".");
    }
    database_ = std::make_unique<Database>(path_);
}

void Connection::close() {
    if (!database_) return;
    // Release the database even when writing a table fails, then report the failure.
    std::unique_ptr<Database> database = std::move(database_);
    database->close();
}

Database& Connection::database() {
    if (!database_) throw EngineError("The database " + databaseName_ + " is not open.");
    return *database_;
}

void Connection::flushTables() {
    if (database_) database_->flushAll();
}

}  // namespace vertek::paradox
