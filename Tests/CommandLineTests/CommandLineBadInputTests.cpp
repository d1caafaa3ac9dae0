#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// Whatever is handed to `translate`, the run ends with a Spanish message and status 1, leaves
/// no work folder behind and does not touch the source.
class CommandLineBadInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "videos");
        Testing::SampleVideo::englishMovie(folder / "good.mkv");
    }

    struct Fingerprint {
        std::uintmax_t size;
        timespec modified;
        bool operator==(const Fingerprint& other) const {
            return size == other.size && modified.tv_sec == other.modified.tv_sec &&
                   modified.tv_nsec == other.modified.tv_nsec;
        }
    };
    static Fingerprint fingerprint(const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return {static_cast<std::uintmax_t>(info.st_size), info.st_mtim};
    }

    /// Runs translate on `video` (with `extra` options) and checks the common promises; the
    /// source's size and modification time only when it is meant to stay.
    std::string failureOf(const fs::path& video, const std::vector<std::string>& extra = {},
                          bool sourceStays = true) {
        const bool exists = sourceStays && fs::exists(video);
        const auto before = exists ? fingerprint(video) : Fingerprint{};
        std::vector<std::string> arguments = {"translate", "--provider", "echo", "--no-cache"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.emplace_back("--");
        arguments.push_back(video.string());
        const auto result = commandLine.run(arguments);
        EXPECT_EQ(result.status, 1) << result.stderrText;
        EXPECT_FALSE(commandLine.workFoldersLeft());
        if (exists) {
            EXPECT_TRUE(fingerprint(video) == before) << "the source changed";
        }
        return result.stderrText;
    }

    fs::path copyOfGood(const std::string& name) {
        auto path = folder / "videos" / name;
        fs::copy_file(folder / "good.mkv", path);
        return path;
    }

    Testing::TemporaryFolder folder;
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLineBadInputTest, FilesThatAreNotVideos) {
    const auto empty = folder.write("videos/empty.mkv", "");
    EXPECT_NE(failureOf(empty).find("ffprobe falló (código "), std::string::npos);

    const auto text = folder.write("videos/notes.mkv", "Esto es una lista de compras.\n");
    EXPECT_NE(failureOf(text).find("ffprobe falló (código "), std::string::npos);

    const auto good = Files::readAll(folder / "good.mkv");
    const auto truncated = folder.write("videos/truncated.mkv", good.substr(0, good.size() / 3));
    const auto message = failureOf(truncated);
    EXPECT_TRUE(message.find("falló (código ") != std::string::npos ||
                message.find("El archivo no tiene ninguna pista de subtítulos") != std::string::npos)
        << message;

    EXPECT_NE(failureOf(folder / "videos" / "missing.mkv").find("ffprobe falló (código "), std::string::npos);
}

TEST_F(CommandLineBadInputTest, OnlyRegularFilesAreRead) {
    // A FIFO would block the probe for ever; nobody ever writes into this one.
    const auto fifo = folder / "videos" / "pipe.mkv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        fs::path source;
        std::string kind;
    };
    for (const auto& c : std::vector<Case>{{fifo, "es una tubería (FIFO)"},
                                           {"/dev/zero", "es un dispositivo"},
                                           {folder / "videos", "es una carpeta"}}) {
        const std::string refusal =
            c.source.string() + ": «" + c.source.string() + "» no es un archivo de video: " + c.kind + ".\n";
        const auto message = failureOf(c.source, {}, false);
        EXPECT_TRUE(message.ends_with(refusal)) << message;
        const auto tracks = Shell::run(DORAVIVA_CLI, {"tracks", c.source.string()}, {.timeout = 30});
        EXPECT_EQ(tracks.status, 1);
        EXPECT_EQ(tracks.stderrText, refusal);
    }
}

TEST_F(CommandLineBadInputTest, StrangeNamesAreOnlyNames) {
    // Each of these names is a valid video: the run succeeds, which shows that the name, and the
    // hidden one its output is staged under, reached ffmpeg intact as a local file.
    for (const std::string& name :
         std::vector<std::string>{"with spaces.mkv", "quo'te\"s.mkv", "-starts-with-dash.mkv",
                                  std::string("bytes-\xFF\xFE.mkv"), "http:not-a-url.mkv"}) {
        SCOPED_TRACE(name);
        const auto video = copyOfGood(name);
        const auto result =
            commandLine.run({"translate", "--provider", "echo", "--no-cache", "--", video.string()});
        EXPECT_EQ(result.status, 0) << result.stderrText;
        const auto output = folder / "videos" / (video.stem().string() + ".es.mkv");
        EXPECT_EQ(Testing::tools().inspect(output).tracks.size(), 2U);
    }
}

TEST_F(CommandLineBadInputTest, OutputsThatCannotBeWritten) {
    const auto video = copyOfGood("movie.mkv");
    EXPECT_NE(failureOf(video, {"--output", (folder / "no-such-folder" / "out.mkv").string()})
                  .find("La carpeta de salida no existe: «" + (folder / "no-such-folder").string() + "»."),
              std::string::npos);

    const auto blocked = folder / "videos" / "movie.es.mkv";
    fs::create_directories(blocked / "inside");
    EXPECT_NE(failureOf(video).find("La salida «" + blocked.string() + "» es una carpeta."),
              std::string::npos);
    EXPECT_TRUE(fs::exists(blocked / "inside"));

    // Root writes anywhere on a writable file system, so a read-only one stands in for a
    // read-only folder there.
    fs::path readOnly = folder / "locked";
    if (::geteuid() == 0) {
        readOnly = "/proc/self";
    } else {
        fs::create_directories(readOnly);
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_NE(failureOf(video, {"--output", (readOnly / "out.mkv").string()})
                  .find("No puedo escribir en la carpeta de salida «" + readOnly.string() + "»."),
              std::string::npos);
    if (::geteuid() != 0)
        fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(CommandLineBadInputTest, ASourceThatDisappearsAfterTheProbe) {
    // ffprobe from the settings' folder is a stand-in that removes the video after the first
    // real probe, as if the user deleted it while the job was starting.
    const auto tools = folder / "tools";
    fs::create_directories(tools);
    fs::create_symlink(Testing::tools().ffmpeg, tools / "ffmpeg");
    const auto probe = folder.write("tools/ffprobe", "#!/bin/sh\n\"" + Testing::tools().ffprobe.string() +
                                                         "\" \"$@\"\nstatus=$?\nfor last; do :; done\n"
                                                         "rm -f \"$last\"\nexit $status\n");
    fs::permissions(probe, fs::perms::owner_exec, fs::perm_options::add);
    folder.write("home/.config/DoravIVA/DoravIVA.conf",
                 "[General]\nffmpegDirectory=" + tools.string() + "\n");
    const auto video = copyOfGood("vanishing.mkv");
    const auto message = failureOf(video, {}, false);
    // The job's next read of the file, the extraction, finds it gone and says so in the
    // system's words.
    EXPECT_NE(message.find("ffmpeg falló (código 1):"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(folder / "videos" / "vanishing.es.mkv"));
}

} // namespace
} // namespace TalvoKit
