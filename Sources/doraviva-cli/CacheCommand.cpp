/*
 * Registers `cache clear` and carries it out. Parsing fills `sources_`, and `run` then either
 * empties the whole cache, when no file was named, or deletes the cache file of each named source
 * and reports on it.
 */
#include "doraviva-cli/CacheCommand.h"

#include "DoravIVA/Model/Preferences.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Translate/TranslationCache.h"
#include "doraviva-cli/TerminalText.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace DoravIVA {
namespace fs = std::filesystem;
using namespace TalvoKit;

CacheCommand::CacheCommand(CLI::App& app) {
    auto* cache = app.add_subcommand("cache", "Maneja la caché de traducciones.");
    cache->require_subcommand(1);
    auto* clear = cache->add_subcommand(
        "clear", "Vacía la caché de traducciones: toda, o la de los archivos indicados.");
    // CLI11 keeps a reference to `sources_` and fills it during parsing, so this object must stay
    // alive and in place until then.
    clear->add_option("ARCHIVO", sources_, "Videos o subtítulos cuya caché se vacía (por omisión, toda)");
}

int CacheCommand::run() const {
    const fs::path directory = Preferences::cacheDirectory();
    if (sources_.empty()) {
        TranslationCache::clearAll(directory);
        std::cout << "Caché vaciada.\n";
        return 0;
    }
    for (const auto& source : sources_) {
        std::error_code error;
        // False for a source without a cache file, which picks the second message.
        const bool removed = fs::remove(TranslationJob::cacheFile(directory, source), error);
        std::cout << TerminalText::shown(source.string())
                  << (removed ? ": caché vaciada.\n" : ": no tenía nada en la caché.\n");
    }
    return 0;
}

} // namespace DoravIVA
