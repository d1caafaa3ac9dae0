#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// UTF-8 text helpers over ICU. Every function takes and returns UTF-8; positions and lengths
/// are byte offsets unless the name says grapheme clusters.
namespace TalvoKit::Text {

/// Trims Unicode White_Space (which includes line breaks, no-break space and U+3000) at both ends.
std::string trimmed(std::string_view text);
/// Trims only spaces and tabs at both ends.
std::string trimmedBlanks(std::string_view text);
/// Trims characters of category Zs and tabs at the end only.
std::string trimmedTrailingSpaces(std::string_view text);
/// Trims characters of category Zs and tabs at both ends.
std::string trimmedSpaces(std::string_view text);
/// Trims Unicode White_Space at the end only.
std::string trimmedTrailingWhitespace(std::string_view text);
/// True when the text is empty or holds only characters of category Zs and tabs.
bool isBlank(std::string_view text);
/// True when the text is empty or holds only Unicode White_Space ("\r" and line breaks too).
bool isWhiteSpace(std::string_view text);

/// Lower and upper case with root-locale (language-neutral) rules.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

/// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);
/// The first `count` grapheme clusters; never cuts inside a cluster or a UTF-8 sequence.
std::string graphemePrefix(std::string_view text, std::size_t count);

/// True when the text holds at least one code point of general category L (letter) or M (mark).
bool containsLetterOrMark(std::string_view text);
/// True when the text holds at least one letter (category L).
bool containsLetter(std::string_view text);

/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isUTF8(std::string_view bytes);
/// Strict decoders: none when the bytes are not valid in that encoding.
std::optional<std::string> decodeUTF8(std::string_view bytes);
/// Windows-1252; the five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
/// make the decoding fail, so that Latin-1 gets its turn.
std::optional<std::string> decodeWindows1252(std::string_view bytes);
/// UTF-16 in the byte order its leading byte-order mark names, which is dropped; none without
/// the mark, with an odd byte count or with an unpaired surrogate.
std::optional<std::string> decodeUTF16(std::string_view bytes);
/// ISO 8859-1 maps every byte, so it never fails.
std::string decodeLatin1(std::string_view bytes);
/// Lossy UTF-8: every invalid sequence becomes U+FFFD.
std::string repairedUTF8(std::string_view bytes);

/// The text with every "\r\n", then every remaining "\r", turned into "\n".
std::string unifiedLineEndings(std::string_view text);

/// The text without C0 control characters (U+0000 to U+001F) other than tab and line feed: NUL,
/// carriage return, escape and the like, which are invisible on screen and at which subtitle
/// readers may stop.
std::string withoutControlCharacters(std::string_view text);
/// The text without the bidirectional embedding, override and isolate controls (U+202A to U+202E,
/// U+2066 to U+2069), which turn the text after them around on screen without showing.
std::string withoutBidiControls(std::string_view text);
/// Whether the text holds any of the controls `withoutBidiControls` takes out.
bool holdsBidiControls(std::string_view text);

/// The text in Unicode Normalization Form C: an accent typed as a letter and a combining mark
/// becomes the one precomposed letter every font has. Invalid UTF-8 is repaired first.
std::string normalizedNFC(std::string_view text);
/// The text as it compares regardless of how it was written: compatibility forms unified (NFKC,
/// so that full-width "Ｈｉ" is "hi"), letter case folded, and every default-ignorable code point
/// (zero-width spaces, soft hyphens, byte-order marks, variation selectors) removed.
std::string foldedForComparison(std::string_view text);
/// The text without the characters that take no room on screen and carry no meaning in a
/// subtitle: zero-width spaces and non-joiners, word joiners, invisible operators, soft hyphens,
/// byte-order marks, Hangul fillers and the like. The zero-width joiner, variation selectors and
/// tag characters stay (emoji are built with them), and so do the bidirectional marks and
/// controls, which `withoutBidiControls` judges.
std::string withoutInvisibleCharacters(std::string_view text);

/// Splits at every occurrence of `separator`, keeping empty pieces.
std::vector<std::string> split(std::string_view text, char separator);
std::string joined(const std::vector<std::string>& pieces, std::string_view separator);
/// The texts sorted by code point (plain, case-sensitive comparison).
std::vector<std::string> sortedByCodePoint(std::vector<std::string> texts);

bool hasSuffix(std::string_view text, std::string_view suffix);
bool hasPrefix(std::string_view text, std::string_view prefix);

/// Strict decimal integer: optional leading "+" or "-", then digits only, within 64 bits.
std::optional<long long> parseInteger(std::string_view text);
/// A finite decimal floating-point number written without blanks; none otherwise.
std::optional<double> parseDecimal(std::string_view text);

/// A JSON string literal of the text ("\"", "\\" and control characters escaped), used wherever
/// a value is quoted inside a message so that it cannot be misread.
std::string quoted(std::string_view text);
/// The bracket form of a list in messages: ["a", "b"], each item written with `quoted`.
std::string bracketList(const std::vector<std::string>& items);

} // namespace TalvoKit::Text
