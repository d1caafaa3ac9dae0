#include "doraviva-cli/TracksCommand.h"

#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/FileFailure.h"
#include "doraviva-cli/CommandLineAdvice.h"
#include "doraviva-cli/InterruptWatcher.h"
#include "doraviva-cli/JSONForm.h"
#include "doraviva-cli/TerminalText.h"
#include "doraviva-cli/ToolLocation.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace DoravIVA {
using TalvoKit::MediaInfo;
using TerminalText::shown;

namespace {

std::string spanishStatusLine(MediaInfo::SpanishStatus status) {
    switch (status) {
    case MediaInfo::SpanishStatus::full:
        return "Este archivo ya tiene una pista en español.";
    case MediaInfo::SpanishStatus::forcedOnly:
        return "Solo hay español en una pista forzada, que traduce carteles sueltos y no los diálogos.";
    case MediaInfo::SpanishStatus::none:
        break;
    }
    return "No tiene subtítulos en español.";
}

void printHuman(const MediaInfo& info) {
    std::cout << TerminalText::name(info.path.string()) << "\n";
    if (info.tracks.empty())
        std::cout << "  Sin pistas de subtítulos.\n";
    for (const auto& track : info.tracks)
        std::cout << "  " << TerminalText::name(track.summary()) << "\n";
    std::cout << "  " << spanishStatusLine(info.spanishStatus()) << "\n";
    if (const auto pick = info.pickSource("eng"))
        std::cout << "  Pista para traducir: #" << pick->index << "\n";
    else
        std::cout << "  Ninguna pista de texto en inglés para traducir.\n";
}

} // namespace

TracksCommand::TracksCommand(CLI::App& app) {
    auto* command = app.add_subcommand("tracks", "Muestra las pistas de subtítulos de cada video.");
    command->add_option("ARCHIVO", videos_, "Videos o archivos de subtítulos (.srt, .ass, .ssa)")->required();
    command->add_flag("--json", json_, "Un objeto JSON por archivo");
    command->add_option("--encoding", encoding_,
                        "Codificación de un archivo de subtítulos que no es UTF-8 (windows-1252, GB18030…)");
    command->callback([] {});
}

int TracksCommand::run(InterruptWatcher& interrupts, const std::stop_token& stop) const {
    int status = 0;
    const auto tools = locateTools();
    for (const auto& video : videos_) {
        try {
            // A subtitle file is its own one track, read without ffmpeg.
            const auto info = TalvoKit::TranslationJob::isSubtitleFile(video)
                                  ? TalvoKit::TranslationJob::inspectSubtitleFile(video, encoding_)
                                  : requireTools(tools).inspect(video, stop);
            if (json_)
                std::cout << JSONForm::line(JSONForm::media(info)) << "\n";
            else
                printHuman(info);
        } catch (const std::exception& error) {
            if (interrupts.interrupted())
                return 1;
            std::cerr << TerminalText::name(video.string()) << ": "
                      << shown(TalvoKit::FileFailure::describe(error)) << "\n";
            if (const std::string advice = CommandLineAdvice::forError(error, video); !advice.empty())
                std::cerr << shown(advice) << "\n";
            status = 1;
        }
        interrupts.flushOutput();
        if (interrupts.interrupted())
            return 1;
    }
    return status;
}

} // namespace DoravIVA
