#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/store/SQLiteDatabase.hpp"

namespace veradon {

// Statements kept compiled on one connection, for lookups and saves made once per file of a scan, where
// compiling the statement cost as much as running it. A lookup borrows its statement for as long as
// the returned `Use` lives; giving it back resets it and clears its bindings, so that no read
// snapshot stays open between lookups. A statement already borrowed (a lookup made inside another
// of the same text) is lent as a fresh one. Used under the lock of the connection's owner.
class PreparedReads {
public:
    explicit PreparedReads(SQLiteDatabase& database) : database_(database) {}
    PreparedReads(const PreparedReads&) = delete;
    PreparedReads& operator=(const PreparedReads&) = delete;

    class Use {
    public:
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        SQLiteStatement& operator*() const { return *statement_; }
        SQLiteStatement* operator->() const { return statement_; }

    private:
        friend class PreparedReads;
        Use(SQLiteStatement& kept, bool& borrowed) : statement_(&kept), borrowed_(&borrowed) {}
        explicit Use(SQLiteStatement fresh);

        std::optional<SQLiteStatement> fresh_;
        SQLiteStatement* statement_;
        bool* borrowed_ = nullptr;
    };

    // The statement of `sql`, a constant text of the program (it is the key: never text from
    // outside). SQLiteError::prepare when it does not compile.
    Use use(std::string_view sql);

private:
    struct Kept {
        SQLiteStatement statement;
        bool borrowed = false;
    };

    SQLiteDatabase& database_;
    std::unordered_map<std::string_view, Kept> kept_;
};

} // namespace veradon
