#pragma once
// A named database connection as the data modules hold it: its "Path" parameter names the
// directory of tables it reaches. While connected it owns the Database of that directory;
// tables are opened through database(). Several modules may share one connection (the
// container module works on the import module's), so it is passed by reference and owned by
// whoever created it.
//
// Closing the connection closes every table opened through it, writing their pending changes,
// and releases the directory so it can be removed. Table objects made on it stay valid
// objects but only report errors afterwards (see Database).

#include <filesystem>
#include <memory>
#include <string>

#include "paradox/Paradox.h"

namespace vertek::paradox {

class Connection {
public:
    explicit Connection(std::string databaseName);
    ~Connection();  // closes; write errors are dropped here, call close() to see them
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& databaseName() const { return databaseName_; }

    // The "Path" parameter. Raises EngineError while connected.
    void setPath(std::filesystem::path directory);
    const std::filesystem::path& path() const { return path_; }

    // Kept for the data modules' sake; they change nothing in this store.
    bool keepConnection = false;
    bool readOnly = false;

    // Connects to path(). Raises EngineError when it names no existing directory. Connecting
    // while connected does nothing.
    void open();
    // Closes every table opened through the connection (writing pending changes) and releases
    // the directory. Raises the first write failure, still ending disconnected.
    void close();
    bool connected() const { return database_ != nullptr; }

    // The database of the connected directory. Raises EngineError when not connected.
    Database& database();

    // Writes the buffered changes of every open table to its files; nothing when closed.
    void flushTables();

private:
    std::string databaseName_;
    std::filesystem::path path_;
    std::unique_ptr<Database> database_;
};

}  // namespace vertek::paradox
