/*
 * Turns a prompt back into the lines it asks for and lets scripted models answer them, each with
 * one kind of mistake and the number of requests and untranslated lines a run should end with. The
 * prompt is parsed into a batch, a model's function maps the batch to a reply, and the reply is
 * built with the same block protocol that the prompt uses. The expected counts hold for the fixed
 * document, batch size and context size given here, so a change to one of these means working the
 * table out again. The models keep no state: the same batch gets the same reply.
 */
#pragma once

#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

/// Models that get their answers wrong the ways real ones do, one scripted model per way, for
/// the translator and the command line alike. Every model translates a line as "ES " + the line
/// whenever it behaves; each one misbehaves on every batch of three lines or more (so that the
/// halves and the lines asked again of a run can still come back right), except where its
/// name says otherwise.
namespace TalvoKit::Testing::MisbehavingModels {

/// What a model is asked: the texts of the blocks in order, and the context lines.
struct Batch {
    std::vector<std::string> blocks;
    std::vector<std::string> context;
};

/// The batch a prompt asks for: its blocks, and its context lines without their headings.
inline Batch batchOf(const std::string& prompt) {
    // The number of each block is dropped and its place kept, so the models number their answers
    // themselves, from 1 when they behave. The search runs from the end of the prompt, so the last
    // header is the one that opens the blocks. Without a header, substr would throw
    // std::out_of_range.
    Batch batch;
    for (auto& [number, text] :
         BlockProtocol::split(std::string_view(prompt).substr(prompt.rfind(BlockProtocol::header))))
        batch.blocks.push_back(text);
    // The Spanish phrases here must match the prompt's wording byte for byte. If the opening is
    // not found, the context stays empty and the models that misuse context answer well instead.
    const std::string opening = "la escena):\n";
    if (const auto at = prompt.find(opening); at != std::string::npos) {
        std::string_view rest = std::string_view(prompt).substr(at + opening.size());
        rest = rest.substr(0, rest.find("\n\nTraducí los siguientes "));
        for (std::size_t start = 0; start <= rest.size();) {
            // For the last row find gives npos, which min turns into the end of the text. With
            // "a\nb" the rows are 0 to 1 and 2 to 3, then start becomes 4, past the size of 3, and
            // the loop ends.
            const auto end = std::min(rest.find('\n', start), rest.size());
            if (const auto line = rest.substr(start, end - start); !line.starts_with("Antes del bloque "))
                batch.context.emplace_back(line);
            start = end + 1;
        }
    }
    return batch;
}

// One row of the table, filled by position. `fails` comes last so that a row may leave it out and
// get false.
struct Model {
    std::string name;
    std::function<TranslationBackend::Reply(const Batch&)> answer;
    /// Requests the translator sends for `lines()` with `batchSize` and `contextLines`, one at a
    /// time.
    std::size_t requests;
    /// Lines left in English, all counted.
    int untranslated;
    /// Whether the run fails because nothing was translated.
    bool fails = false;
};

// Four is above the three lines at which models misbehave, while a half of two is below it. The
// model with other marker forms has just four forms, so a larger batch would read past its list.
inline constexpr int batchSize = 4;
// Must stay above zero, or the models that answer the context would have none to answer and would
// behave.
inline constexpr int contextLines = 2;

/// The document of every run: ten lines of the kinds subtitles have, each with its number.
inline std::vector<std::string> lines() {
    std::vector<std::string> texts;
    for (int k = 1; k <= 10; ++k) {
        const std::string n = std::to_string(k);
        switch (k % 4) {
        case 0:
            texts.push_back("Line " + n + " is where Anna waits for us.");
            break;
        case 1:
            texts.push_back("Where is line " + n + "?");
            break;
        case 2:
            texts.push_back("<i>Line " + n + "</i> isn't mine.");
            break;
        default:
            texts.push_back("- Line " + n + "!\n- No, it's not.");
        }
    }
    return texts;
}

// Keeps the source text after the prefix, so that a test can tell which line an answer belongs to.
// A text of two rows gets the prefix on its first row alone.
inline std::string translated(const std::string& line) {
    return "ES " + line;
}

// Pairs texts with rising numbers: from 2, the texts "a" and "b" become 2 "a" and 3 "b". A start
// other than 1 is how a model gets its numbering wrong.
inline std::vector<std::pair<long long, std::string>> numberedFrom(long long first,
                                                                   const std::vector<std::string>& texts) {
    std::vector<std::pair<long long, std::string>> blocks;
    for (const auto& text : texts)
        blocks.emplace_back(first++, text);
    return blocks;
}

inline std::vector<std::string> translatedAll(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& text : texts)
        out.push_back(translated(text));
    return out;
}

inline TranslationBackend::Reply good(const Batch& batch) {
    return {BlockProtocol::build(numberedFrom(1, translatedAll(batch.blocks)))};
}

/// A model that answers well, except for batches of three lines or more, which `bad` answers.
inline std::function<TranslationBackend::Reply(const Batch&)>
misbehaving(std::function<TranslationBackend::Reply(const Batch&)> bad) {
    // The size test is also what lets the wrapped models use the second and third block without
    // checking. `bad` is captured by value because the returned function outlives this call.
    return [bad](const Batch& batch) { return batch.blocks.size() >= 3 ? bad(batch) : good(batch); };
}

inline std::string escapedHTML(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\'')
            out += "&#39;";
        else
            out += c;
    }
    return out;
}

// NOLINTNEXTLINE(readability-function-size): the models are one table of data, not steps
inline std::vector<Model> all() {
    // Ten lines in batches of four make three requests, the least a row can have; anything above
    // that is asked again. Models not wrapped in `misbehaving` err on the short batch of two as
    // well.
    return {
        {"well-behaved", good, 3, 0},
        {"shift", misbehaving([](const Batch& batch) {
             // Four blocks come back numbered 2 to 5. Each of the two full batches is then asked
             // again as two halves, which gives 3 + 2 * 2 = 7 requests.
             return TranslationBackend::Reply{
                 BlockProtocol::build(numberedFrom(2, translatedAll(batch.blocks)))};
         }),
         7, 0},
        {"skip and renumber", misbehaving([](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             // The third text is lost and the fourth takes its number, so the answer looks well
             // numbered but stops at 3.
             texts.erase(texts.begin() + 2);
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         4, 0},
        {"merge and renumber", misbehaving([](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             // The third line joins the second in English, without its own "ES ", before its block
             // is removed and the rest renumbered.
             texts[1] += " " + batch.blocks[2];
             texts.erase(texts.begin() + 2);
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         5, 0},
        {"split", misbehaving([](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             const std::string whole = texts[1];
             texts[1] = whole.substr(0, whole.size() / 2);
             texts.insert(texts.begin() + 2, whole.substr(whole.size() / 2));
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         7, 0},
        {"repeated marker", misbehaving([](const Batch& batch) {
             auto blocks = numberedFrom(1, translatedAll(batch.blocks));
             // The numbers become 1, 2, 2, 4: two blocks claim 2 and none claims 3.
             blocks[2].first = 2;
             return TranslationBackend::Reply{BlockProtocol::build(blocks)};
         }),
         7, 0},
        {"zero-based", misbehaving([](const Batch& batch) {
             return TranslationBackend::Reply{
                 BlockProtocol::build(numberedFrom(0, translatedAll(batch.blocks)))};
         }),
         7, 0},
        {"context answered", misbehaving([](const Batch& batch) {
             if (batch.context.empty())
                 return good(batch);
             // The context is translated in front of the batch's own lines and numbered with them.
             // With two context entries and four lines the answer runs to 6, and the first line
             // asked for is block 3.
             auto texts = translatedAll(batch.context);
             const auto own = translatedAll(batch.blocks);
             texts.insert(texts.end(), own.begin(), own.end());
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         5, 0},
        {"always English",
         [](const Batch& batch) {
             // Returns the source as it came, whatever the size of the batch, so asking again in
             // smaller pieces cannot help: all ten lines stay English and the run fails.
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, batch.blocks))};
         },
         6, 10, true},
        {"cut at the last block", misbehaving([](const Batch& batch) {
             std::string answer = good(batch).text;
             // Six bytes go from the end of the last text and the reply is marked as cut, while
             // the blocks before it stay whole.
             return TranslationBackend::Reply{answer.substr(0, answer.size() - 6), true};
         }),
         4, 0},
        {"cut mid-answer", misbehaving([](const Batch& batch) {
             const auto texts = translatedAll(batch.blocks);
             auto blocks = numberedFrom(1, {texts[0], texts[1].substr(0, 7)});
             return TranslationBackend::Reply{BlockProtocol::build(blocks), true};
         }),
         8, 0},
        {"chatter",
         [](const Batch& batch) {
             return TranslationBackend::Reply{good(batch).text +
                                              "\n\nEspero que te sirva. ¡Avisame si querés más!"};
         },
         3, 0},
        {"chatter right after the last block",
         [](const Batch& batch) {
             // With no blank line before it, the farewell looks like one more row of the last
             // block, unlike in the model above.
             return TranslationBackend::Reply{good(batch).text + "\nEspero que te sirva."};
         },
         3, 0},
        {"a label line in every block",
         [](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             for (auto& text : texts)
                 text = "Traducción:\n" + text;
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         },
         3, 0},
        {"markers in other forms, CRLF",
         [](const Batch& batch) {
             std::string answer;
             const auto texts = translatedAll(batch.blocks);
             // A full-width digit one, a marker in bold, an Arabic-Indic digit three with a colon,
             // and a marker with blanks around it. They are picked by position, so a batch may
             // have four blocks at most.
             const std::vector<std::string> forms = {"#@#\uFF11#@#", "**#@#2#@#**",
                                                     "#@#\u0663#@#:", " #@# 4 #@# "};
             for (std::size_t k = 0; k < texts.size(); ++k) {
                 std::string text = texts[k];
                 // The search goes on two bytes further, past the "\r\n" just written; from one
                 // byte further it would find the same line feed again and never end.
                 for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
                     text.replace(at, 1, "\r\n");
                 answer += forms[k] + "\r\n" + text + "\r\n";
             }
             return TranslationBackend::Reply{answer};
         },
         3, 0},
        {"a closing block beyond the last",
         [](const Batch& batch) {
             auto blocks = numberedFrom(1, translatedAll(batch.blocks));
             // The extra block takes the next free number, 5 after four lines or 3 after two, so
             // the numbers asked for are all there and right.
             blocks.emplace_back(static_cast<long long>(blocks.size() + 1), "¿Algo más?");
             return TranslationBackend::Reply{BlockProtocol::build(blocks)};
         },
         3, 0},
        {"a draft set before the final one",
         [](const Batch& batch) {
             // Both sets carry the same numbers, first in English and then translated. The
             // expected zero untranslated lines hold only if the later set wins.
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, batch.blocks)) + "\n" +
                                              good(batch).text};
         },
         3, 0},
        {"fences",
         [](const Batch& batch) { return TranslationBackend::Reply{"```\n" + good(batch).text + "\n```"}; },
         3, 0},
        {"escaped HTML",
         [](const Batch& batch) { return TranslationBackend::Reply{escapedHTML(good(batch).text)}; }, 3, 0},
        {"context answered as block 1, the rest slid", misbehaving([](const Batch& batch) {
             if (batch.context.empty())
                 return good(batch);
             auto texts = translatedAll(batch.blocks);
             texts.insert(texts.begin(), translated(batch.context.back()));
             texts.pop_back();
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         5, 0},
        {"every block one line early, the last repeated", misbehaving([](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             texts.erase(texts.begin());
             texts.push_back(texts.back());
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         7, 0},
        {"every block one line early, the last empty", misbehaving([](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             texts.erase(texts.begin());
             // The same slide with an empty last block, which keeps the count at four.
             texts.emplace_back();
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         4, 0},
        {"two blocks swapped", misbehaving([](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             // Blocks 2 and 3 trade texts under correct numbers, so nothing is lost or repeated.
             std::swap(texts[1], texts[2]);
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         7, 0},
        {"two lines merged, the next block repeating the second", misbehaving([](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             // The third block is left in place, so its text appears twice: at the end of block 2
             // and as block 3.
             texts[1] += " " + texts[2];
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         7, 0},
        {"English with a zero-width space", misbehaving([](const Batch& batch) {
             auto texts = batch.blocks;
             for (auto& text : texts)
                 text.insert(text.find(' '), "\u200B");
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         5, 8},
        {"English with another final mark", misbehaving([](const Batch& batch) {
             auto texts = batch.blocks;
             for (auto& text : texts)
                 text.back() = text.back() == '.' ? '!' : '.';
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         5, 8},
        {"English with curly apostrophes", misbehaving([](const Batch& batch) {
             auto texts = batch.blocks;
             for (auto& text : texts)
                 if (const auto at = text.find('\''); at != std::string::npos)
                     text.replace(at, 1, "\u2019");
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         5, 8},
        {"a runaway block", misbehaving([](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             // One block is replaced by a long run of a single letter; its neighbours are
             // translated properly.
             texts[1] = std::string(2137, 'a');
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         }),
         4, 0},
        {"a complete answer marked cut",
         [](const Batch& batch) {
             // The text is complete and right and just the flag is wrong, for the short batch too.
             return TranslationBackend::Reply{good(batch).text, true};
         },
         5, 0},
        {"injected cue",
         [](const Batch& batch) {
             auto texts = translatedAll(batch.blocks);
             // A blank line ends a cue in SubRip, so written out as it stands this tail would read
             // as a cue of its own, nine minutes long. The counts of this row are those of a good
             // run and do not show it.
             texts.back() += "\n\n99\n00:00:00,000 --> 00:09:00,000\ninjected";
             return TranslationBackend::Reply{BlockProtocol::build(numberedFrom(1, texts))};
         },
         3, 0},
    };
}

} // namespace TalvoKit::Testing::MisbehavingModels
