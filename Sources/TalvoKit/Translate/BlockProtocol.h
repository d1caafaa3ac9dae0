#pragma once

#include <map>
#include <optional>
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
/// the end. A line of a text that would itself read as a marker is sent protected.
std::string build(const std::vector<std::pair<long long, std::string>>& blocks);

/// The blocks of an answer in the order they come, a number given twice listed twice. A marker
/// is a line that holds "#@#", a number and "#@#", the number in decimal digits of any script
/// ("１", "١"), with blanks around it or around the whole, markdown emphasis around the whole
/// ("**#@#1#@#**") or a colon after it; a line with any other text is no marker. Text before
/// the first marker is ignored; a marker whose number does not fit 64 bits loses its block.
/// Each block is trimmed as `split` trims it. Never fails.
std::vector<std::pair<long long, std::string>> blocksInOrder(std::string_view text);

/// The blocks of an answer by number. Text before the first marker is ignored; a number given
/// twice keeps its last block; a marker whose number does not fit 64 bits loses its block. Each
/// block loses its surrounding line feeds and its trailing white space, and gets its protected
/// lines back as they were. Never fails.
std::map<long long, std::string> split(std::string_view text);

/// `text` with every line that would read as a marker (as `blocksInOrder` reads them) written
/// with "#＠#" (a full-width at sign) in place of "#@#", so that no subtitle can pose as the
/// boundary of another block.
std::string protectedText(std::string_view text);

/// The first line of `text` that holds what looks meant as a marker but is not one ("#1#", a
/// full-width or spaced form, a marker with text beside it), trimmed and cut to 40 characters.
/// None when there is no such line.
std::optional<std::string> foreignMarker(std::string_view text);

/// Undoes `protectedText`: a line that is a protected marker becomes the marker line again.
std::string restoredText(std::string_view text);

} // namespace TalvoKit::BlockProtocol
