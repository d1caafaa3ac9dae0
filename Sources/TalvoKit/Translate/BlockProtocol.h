#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The block form in which a batch of subtitles travels to a language model and back: every
/// subtitle is preceded by a marker line "#@#" number "#@#".
namespace TalvoKit::BlockProtocol {

/// The line that introduces the blocks of a prompt.
inline constexpr std::string_view header = "BLOQUES A TRADUCIR:";

/// "#@#" n "#@#".
std::string marker(long long n);

/// Each block as its marker line followed by its text, joined by line feeds, with no line feed at
/// the end.
std::string build(const std::vector<std::pair<long long, std::string>>& blocks);

/// The blocks of an answer by number. Text before the first marker is ignored; a number given
/// twice keeps its last block; a marker whose number does not fit 64 bits loses its block. Each
/// block loses its surrounding line feeds and its trailing white space. Never fails.
std::map<long long, std::string> split(std::string_view text);

} // namespace TalvoKit::BlockProtocol
