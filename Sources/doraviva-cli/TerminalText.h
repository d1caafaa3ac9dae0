#pragma once

#include <string>
#include <string_view>

/// Text from outside (file names, track titles, a service's error) as the command line shows it
/// on a terminal: every control character but the line feed and the tab is written as an escape
/// (ESC as "\x1b", the C1 control U+009B as "\u009b"), so that no text can move the cursor,
/// clear the screen or retitle the window. Everything else is passed on unchanged.
namespace DoravIVA::TerminalText {

/// A message: its own line breaks stay, but inside «…», where messages quote names, a line feed
/// or a tab is escaped too ("\n", "\t"), so that a name cannot pass for another line.
std::string shown(std::string_view text);

/// A name or a title, one line whatever it holds: every control escaped, line feed and tab too.
std::string name(std::string_view text);

} // namespace DoravIVA::TerminalText
