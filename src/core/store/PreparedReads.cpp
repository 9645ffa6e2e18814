/*
 * Lends compiled statements by marking a map entry as borrowed and handing out a `Use`, whose
 * destructor resets the statement and clears the mark.
 */
#include "core/store/PreparedReads.hpp"

namespace veradon {

PreparedReads::Use::Use(SQLiteStatement fresh) : fresh_(std::move(fresh)), statement_(&*fresh_) {}

PreparedReads::Use::~Use() {
    if (!borrowed_) return; // a fresh statement is finalized with this object
    statement_->reset();
    statement_->clearBindings();
    *borrowed_ = false;
}

PreparedReads::Use PreparedReads::use(std::string_view sql) {
    auto it = kept_.find(sql);
    if (it == kept_.end()) it = kept_.emplace(sql, Kept{database_.prepare(sql)}).first;
    if (it->second.borrowed) return Use(database_.prepare(sql));
    it->second.borrowed = true;
    // Both references survive later insertions, since unordered_map does not move its elements
    // when it rehashes.
    return Use(it->second.statement, it->second.borrowed);
}

} // namespace veradon
