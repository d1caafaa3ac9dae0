// The cache file: any bytes are read or refused, never failing, and what is read is written and
// read back the same.
#include "FuzzSupport.h"
#include "TalvoKit/Translate/TranslationCache.h"

#include <nlohmann/json.hpp>

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries = TranslationCache::entriesFrom(Fuzz::text(data, size));
    if (!entries)
        return 0;
    // Written the way the cache writes its file.
    const std::string written = nlohmann::json(*entries).dump();
    Fuzz::check(TranslationCache::entriesFrom(written) == entries, "a cache file reads back as written");
    return 0;
}
