#pragma once

#include <string>
#include <string_view>

/// Text from outside (file names, track titles, a service's error) as the command line shows it
/// on a terminal: every control character but the line feed and the tab is written as an escape
/// (ESC as "\x1b", the C1 control U+009B as "\u009b"), so that no text can move the cursor,
/// clear the screen or retitle the window. Everything else is passed on unchanged.
namespace DoravIVA::TerminalText {

std::string shown(std::string_view text);

} // namespace DoravIVA::TerminalText
