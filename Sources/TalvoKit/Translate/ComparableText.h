#pragma once

#include <string>
#include <string_view>

/// A subtitle text reduced to what a reader tells apart, so that texts the screen shows alike
/// compare equal however they were typed: the echo of an English line with a zero-width space in
/// it, curly quotes for straight ones or "!" for "." is still that English line.
namespace TalvoKit::ComparableText {

/// `text` folded for comparison (NFKC, letter case folded, default-ignorable code points
/// removed), every quotation mark written as '"' or "'", every dash and hyphen as "-", every run
/// of white space as one space, without the opening "¿" or "¡" and the final punctuation
/// (".", "!", "?", "…", ",", ";", ":").
std::string of(std::string_view text);

/// How many words `text` holds, as a reader counts them: formatting codes and tags are not words.
std::size_t wordCount(std::string_view text);

} // namespace TalvoKit::ComparableText
