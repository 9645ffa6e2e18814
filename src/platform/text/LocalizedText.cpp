/*
 * Orders and searches text by language rules, using ICU collators from makeCollator.
 * localizedStandardCompare keeps one collator per thread and falls back to byte order when ICU
 * fails. LocalizedSearch prepares a pattern once and can then be asked about many texts;
 * localizedStandardContains does both steps for a single use.
 */
#include "platform/text/LocalizedText.hpp"

#include <cstring>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

namespace veradon::text {

namespace {

// The process locale, except that the C/POSIX locale (which ICU reads as en_US_POSIX, whose
// collation orders ASCII by code point and so tells cases apart) falls back to the root order.
icu::Locale collationLocale() {
    const icu::Locale& locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0) return icu::Locale::getRoot();
    return locale;
}

// Tries the collation locale, then the root, and gives null when both fail. Secondary strength
// ignores case but tells accents apart; primary strength ignores both.
std::unique_ptr<icu::Collator> makeCollator(UColAttributeValue strength) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) collator.reset();
    }
    if (collator) {
        status = U_ZERO_ERROR;
        collator->setAttribute(UCOL_STRENGTH, strength, status);
        // Makes a composed "é" equal to "e" followed by a combining accent.
        collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        // Digit runs compare as numbers when ordering, so "file9" comes before "file10". Searching
        // uses primary strength and goes without this.
        if (strength == UCOL_SECONDARY) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    return collator;
}

icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

} // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    // A collator per thread needs no lock. It is made on the thread's first call, so a later
    // change of the default locale does not reach it.
    thread_local const std::unique_ptr<icu::Collator> collator = makeCollator(UCOL_SECONDARY);
    if (!collator) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    // A result of 0 means equal at secondary strength, not identical bytes: "File" and "file" give
    // 0.
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

// The search uses the collator without owning it. Members are destroyed in reverse order, so the
// collator must stay declared first.
struct LocalizedSearch::State {
    std::unique_ptr<icu::Collator> collator;
    std::unique_ptr<icu::StringSearch> search;
};

LocalizedSearch::LocalizedSearch(std::string_view pattern) : state_(std::make_unique<State>()) {
    // With an empty pattern the search stays null, and isFoundIn then gives false for any text.
    if (pattern.empty()) return;
    state_->collator = makeCollator(UCOL_PRIMARY);
    // StringSearch accepts only a rule-based collator; the cast gives null for another kind, and
    // for no collator at all.
    auto* ruleBased = dynamic_cast<icu::RuleBasedCollator*>(state_->collator.get());
    if (ruleBased == nullptr) return;
    UErrorCode status = U_ZERO_ERROR;
    // ICU refuses an empty text to search in, so the search starts on a placeholder.
    auto search = std::make_unique<icu::StringSearch>(unicode(pattern), icu::UnicodeString(u" "), ruleBased, nullptr, status);
    if (U_SUCCESS(status)) state_->search = std::move(search);
}

LocalizedSearch::~LocalizedSearch() = default;
// A moved-from object has no state, so isFoundIn must not be called on it until it is assigned
// again.
LocalizedSearch::LocalizedSearch(LocalizedSearch&&) noexcept = default;
LocalizedSearch& LocalizedSearch::operator=(LocalizedSearch&&) noexcept = default;

bool LocalizedSearch::isFoundIn(std::string_view text) {
    if (!state_->search || text.empty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    state_->search->setText(unicode(text), status);
    if (U_FAILURE(status)) return false;
    // Searching changes the text and position held in the state, so one object must not be used by
    // two threads at once.
    const int32_t position = state_->search->first(status);
    return U_SUCCESS(status) && position != USEARCH_DONE;
}

bool localizedStandardContains(std::string_view text, std::string_view pattern) {
    LocalizedSearch search(pattern);
    return search.isFoundIn(text);
}

} // namespace veradon::text
