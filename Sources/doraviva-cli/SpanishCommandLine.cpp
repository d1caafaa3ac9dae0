#include "doraviva-cli/SpanishCommandLine.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace DoravIVA::SpanishCommandLine {
namespace {

std::string inQuotes(std::string_view text) {
    return "«" + std::string(text) + "»";
}

/// What follows `prefix` in `text`, or none when `text` does not start with it. CLI11 words its
/// errors from fixed patterns; one it words otherwise is shown as it is.
std::optional<std::string_view> after(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix))
        return std::nullopt;
    return text.substr(prefix.size());
}

/// The two names around `separator` ("--brief excludes --no-brief"), if it is there.
std::optional<std::pair<std::string_view, std::string_view>> around(std::string_view text,
                                                                    std::string_view separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    return std::pair{text.substr(0, at), text.substr(at + separator.size())};
}

/// The command the arguments reached: the program, or the last of its commands that was named.
const CLI::App& reachedCommand(const CLI::App& app) {
    const CLI::App* command = &app;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const CLI::App* sub : command->get_subcommands({}))
            if (sub->parsed()) {
                command = sub;
                deeper = true;
                break;
            }
    }
    return *command;
}

/// A command that needs one of its own commands and did not get a known one.
std::string missingCommand(const CLI::App& app, const std::vector<std::string>& arguments) {
    const CLI::App& command = reachedCommand(app);
    std::vector<std::string> names;
    for (const CLI::App* sub : command.get_subcommands({}))
        names.push_back(sub->get_name());
    const std::string known = TalvoKit::Text::joined(names, ", ");
    const std::string whose = command.get_parent() == nullptr ? "doraviva-cli" : inQuotes(command.get_name());
    // The word after the command's own name, when it is no option, is the one it did not know.
    auto next = arguments.begin();
    if (command.get_parent() != nullptr) {
        next = std::find(arguments.begin(), arguments.end(), command.get_name());
        if (next != arguments.end())
            ++next;
    }
    if (next != arguments.end() && !next->starts_with('-'))
        return inQuotes(*next) + " no es una orden de " + whose + "; las órdenes son: " + known + ".";
    return "Falta la orden de " + whose + ": " + known + ".";
}

std::string conversionMessage(std::string_view said) {
    if (const auto rest = after(said, "Could not convert: "))
        if (const auto parts = around(*rest, " = "))
            return std::string(parts->first) + ": " + inQuotes(parts->second) + " no es un valor válido.";
    if (const auto parts = around(said, ": too many inputs for a flag"))
        return std::string(parts->first) + ": es un interruptor, no lleva valor.";
    return "Un valor no se entiende: " + std::string(said) + ".";
}

std::string extrasMessage(std::string_view said) {
    std::string_view extras = said;
    for (const std::string_view prefix :
         {"The following argument was not expected: ", "The following arguments were not expected: "})
        if (const auto rest = after(said, prefix))
            extras = *rest;
    if (extras.starts_with('-'))
        return inQuotes(extras) + " no es una opción de esta orden.";
    return "Sobra " + inQuotes(extras) + ": esta orden no lo espera.";
}

std::string mismatchMessage(std::string_view said) {
    if (const auto parts = around(said, ": "))
        if (parts->second.ends_with(" missing"))
            return std::string(parts->first) + ": falta su valor.";
    return "Una opción no lleva esa cantidad de valores: " + std::string(said) + ".";
}

} // namespace

CLI::Validator between(int lowest, int highest) {
    return {[lowest, highest](std::string& input) -> std::string {
                int value = 0;
                const char* end = input.data() + input.size();
                const auto [stopped, error] = std::from_chars(input.data(), end, value);
                if (error != std::errc() || stopped != end)
                    return inQuotes(input) + " no es un número entero";
                if (value < lowest || value > highest)
                    return inQuotes(input) + " no está entre " + std::to_string(lowest) + " y " +
                           std::to_string(highest);
                return {};
            },
            ""};
}

CLI::Validator oneOf(std::vector<std::string> choices) {
    const std::string listed = "{" + TalvoKit::Text::joined(choices, ",") + "}";
    return {[choices = std::move(choices)](std::string& input) -> std::string {
                if (std::find(choices.begin(), choices.end(), input) != choices.end())
                    return {};
                return inQuotes(input) + " no es ninguna de estas: " + TalvoKit::Text::joined(choices, ", ");
            },
            listed};
}

namespace {

/// What the help shows after a positional's name: its choices, "..." when it takes many and
/// whether it is required; its type says nothing its name does not.
std::string positionalText(const CLI::Option& option, const std::string& typeName) {
    const auto colon = typeName.find(':');
    std::string text = colon == std::string::npos ? "" : typeName.substr(colon + 1);
    if (option.get_expected_max() == CLI::detail::expected_max_vector_size)
        text += text.empty() ? "..." : " ...";
    if (option.get_required())
        text += text.empty() ? "(obligatorio)" : " (obligatorio)";
    return text;
}

void translateCommand(CLI::App& command) {
    // Unaccented: the help pads its columns by bytes.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> types = {{
        {"TEXT", "TEXTO"},
        {"INT", "ENTERO"},
        {"FLOAT", "DECIMAL"},
    }};
    for (CLI::Option* option : command.get_options()) {
        if (option->get_group() == "Options")
            option->group("Opciones");
        const std::string full = option->get_type_name();
        if (option->get_positional()) {
            option->option_text(positionalText(*option, full));
            continue;
        }
        const std::string_view base = std::string_view(full).substr(0, full.find(':'));
        for (const auto& [english, spanish] : types)
            if (base == english)
                option->type_name(std::string(spanish));
    }
    for (CLI::App* sub : command.get_subcommands({})) {
        if (sub->get_group() == "Subcommands")
            sub->group("Órdenes");
        translateCommand(*sub);
    }
}

} // namespace

void translateHelp(CLI::App& app) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> labels = {{
        {"Usage", "Uso"},
        {"OPTIONS", "OPCIONES"},
        {"SUBCOMMAND", "ORDEN"},
        {"SUBCOMMANDS", "ÓRDENES"},
        {"Positionals", "Argumentos"},
        {"REQUIRED", "(obligatorio)"},
        {"Excludes", "Excluye"},
        {"Needs", "Necesita"},
        {"Env", "Variable"},
    }};
    for (const auto& [english, spanish] : labels)
        app.get_formatter()->label(std::string(english), std::string(spanish));
    translateCommand(app);
}

std::string message(const CLI::ParseError& error, const CLI::App& app,
                    const std::vector<std::string>& arguments) {
    const std::string_view said = error.what();
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr)
        return std::string(said); // our checks word their own
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (said == "A subcommand is required")
            return missingCommand(app, arguments);
        if (const auto parts = around(said, " is required"))
            return "Falta " + std::string(parts->first) + ".";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)
        return extrasMessage(said);
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr)
        return conversionMessage(said);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr)
        return mismatchMessage(said);
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr)
        if (const auto parts = around(said, " excludes "))
            return std::string(parts->first) + " y " + std::string(parts->second) + " no van juntas.";
    if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr)
        if (const auto parts = around(said, " requires "))
            return std::string(parts->first) + " necesita " + std::string(parts->second) + ".";
    return "No entendí las opciones: " + std::string(said) + ".";
}

} // namespace DoravIVA::SpanishCommandLine
