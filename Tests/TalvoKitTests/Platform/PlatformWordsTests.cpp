/*
 * Checks the user-facing Spanish texts that depend on the platform, above all the advice on
 * installing missing programs. A table pairs the contents of an os-release file with the sentences
 * expected for it, and each row is written to a temporary file whose path is handed to
 * PlatformWords. The path is a parameter, so the results do not depend on the machine running the
 * tests. The remaining texts are fixed and compared in full.
 */
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/PlatformWords.h"

#include <gtest/gtest.h>
#include <vector>

namespace TalvoKit {
namespace {

struct Distribution {
    const char* name;
    // The rows vary the quoting on purpose: ID appears bare, in single and in double quotes.
    // ID_LIKE may list several words, as in "ubuntu debian", where one known family is enough.
    const char* osRelease;
    const char* ffmpegNotFound;
    // Shorter than ffmpegNotFound: it gives the same command without offering the folder setting.
    const char* ffmpegMissing;
    const char* programNotFound;
    // Does not follow the package manager everywhere: the apt rows point to the website, like the
    // unknown systems, while dnf, pacman and zypper get a command.
    const char* ollamaHint;
};

// Trimmed from the os-release files the distributions ship; the ones not named by their own id
// are recognised by the family they say they are like.
const std::vector<Distribution> distributions = {
    {"Debian 12",
     "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n",
     "No encuentro ffmpeg. Instalalo con «sudo apt install ffmpeg» o indicá su carpeta en Ajustes.",
     "Falta ffmpeg. Instalalo con «sudo apt install ffmpeg».",
     "No encuentro «ffprobe». Instalalo con:  sudo apt install ffmpeg",
     "Instalalo desde ollama.com, después «ollama pull qwen3:8b»"},
    {"Linux Mint, like Ubuntu", "NAME=\"Linux Mint\"\nID=linuxmint\nID_LIKE=\"ubuntu debian\"\n",
     "No encuentro ffmpeg. Instalalo con «sudo apt install ffmpeg» o indicá su carpeta en Ajustes.",
     "Falta ffmpeg. Instalalo con «sudo apt install ffmpeg».",
     "No encuentro «ffprobe». Instalalo con:  sudo apt install ffmpeg",
     "Instalalo desde ollama.com, después «ollama pull qwen3:8b»"},
    {"Fedora", "NAME=\"Fedora Linux\"\nVERSION_ID=41\nID=fedora\n",
     "No encuentro ffmpeg. Instalalo con «sudo dnf install ffmpeg» o indicá su carpeta en Ajustes.",
     "Falta ffmpeg. Instalalo con «sudo dnf install ffmpeg».",
     "No encuentro «ffprobe». Instalalo con:  sudo dnf install ffmpeg",
     "«sudo dnf install ollama», después «ollama pull qwen3:8b»"},
    {"an unknown id like Arch", "NAME=\"Something\"\nID='somethingos'\nID_LIKE=arch\n",
     "No encuentro ffmpeg. Instalalo con «sudo pacman -S ffmpeg» o indicá su carpeta en Ajustes.",
     "Falta ffmpeg. Instalalo con «sudo pacman -S ffmpeg».",
     "No encuentro «ffprobe». Instalalo con:  sudo pacman -S ffmpeg",
     "«sudo pacman -S ollama», después «ollama pull qwen3:8b»"},
    {"openSUSE Tumbleweed",
     "NAME=\"openSUSE Tumbleweed\"\nID=\"opensuse-tumbleweed\"\nID_LIKE=\"opensuse suse\"\n",
     "No encuentro ffmpeg. Instalalo con «sudo zypper install ffmpeg» o indicá su carpeta en Ajustes.",
     "Falta ffmpeg. Instalalo con «sudo zypper install ffmpeg».",
     "No encuentro «ffprobe». Instalalo con:  sudo zypper install ffmpeg",
     "«sudo zypper install ollama», después «ollama pull qwen3:8b»"},
    {"NixOS, unknown", "NAME=NixOS\nID=nixos\nID_LIKE=\"\"\n",
     "No encuentro ffmpeg. Instalalo con el gestor de paquetes de tu sistema o indicá su carpeta en Ajustes.",
     "Falta ffmpeg. Instalalo con el gestor de paquetes de tu sistema.",
     "No encuentro «ffprobe». Instalalo con el gestor de paquetes de tu sistema.",
     "Instalalo desde ollama.com, después «ollama pull qwen3:8b»"},
    {"a key that only starts like ID", "IDENTITY=debian\nVARIANT_ID=fedora\n",
     "No encuentro ffmpeg. Instalalo con el gestor de paquetes de tu sistema o indicá su carpeta en Ajustes.",
     "Falta ffmpeg. Instalalo con el gestor de paquetes de tu sistema.",
     "No encuentro «ffprobe». Instalalo con el gestor de paquetes de tu sistema.",
     "Instalalo desde ollama.com, después «ollama pull qwen3:8b»"},
};

TEST(PlatformWords, InstallAdviceFollowsTheDistribution) {
    const Testing::TemporaryFolder folder;
    // An empty ID_LIKE must lead to the generic advice and not match a family. The last row holds
    // known names under IDENTITY and VARIANT_ID, so a search for "ID" anywhere in a line would
    // wrongly give apt or dnf.
    for (const Distribution& distribution : distributions) {
        SCOPED_TRACE(distribution.name);
        // Every row overwrites the same path, so an answer remembered from an earlier row would
        // fail here.
        const auto osRelease = folder.write("os-release", distribution.osRelease);
        EXPECT_EQ(PlatformWords::ffmpegNotFound(osRelease), distribution.ffmpegNotFound);
        EXPECT_EQ(PlatformWords::ffmpegMissing(osRelease), distribution.ffmpegMissing);
        // The program asked for is ffprobe but the package to install is ffmpeg, which contains
        // it: the sentence must name both correctly.
        EXPECT_EQ(PlatformWords::programNotFound("ffprobe", osRelease), distribution.programNotFound);
        EXPECT_EQ(PlatformWords::ollamaHint(osRelease), distribution.ollamaHint);
    }
}

TEST(PlatformWords, ASystemWithoutOSReleaseGetsTheGenericAdvice) {
    const Testing::TemporaryFolder folder;
    // A file that cannot be found is no error: the answer equals the one for an unknown
    // distribution.
    EXPECT_EQ(PlatformWords::ffmpegMissing(folder / "missing"),
              "Falta ffmpeg. Instalalo con el gestor de paquetes de tu sistema.");
}

// These take no os-release path, so they read the same on each distribution. The comparison is
// exact, down to the quotation marks and accents.
TEST(PlatformWords, NamesTheLinuxDesktopsOwnThings) {
    EXPECT_EQ(PlatformWords::revealInFileManager(), "Mostrar en la carpeta");
    // This note and the message about the missing key both promise the system keyring, so a change
    // in where the key is stored must reach both.
    EXPECT_EQ(PlatformWords::keyStorageNote(),
              "Se guarda en el llavero del sistema, no en un archivo de preferencias.");
    EXPECT_EQ(
        PlatformWords::missingAnthropicKey(),
        "Falta la API key de Anthropic. Cargala en Ajustes: la clave se guarda en el llavero del sistema.");
    EXPECT_EQ(PlatformWords::localProviderNote(),
              "Corre en este equipo: Ollama, LM Studio, llama.cpp. Gratis y sin conexión.");
    EXPECT_EQ(PlatformWords::claudeCLINote(),
              "Usa el binario «claude» de este equipo, con su propia sesión.");
    EXPECT_EQ(PlatformWords::claudeNotFound(), "No encuentro el binario «claude» en este equipo. Si lo tenés "
                                               "instalado, indicá su ruta en Ajustes.");
}

} // namespace
} // namespace TalvoKit
