/*
 * Turns an argument list into a checked options struct in two passes: splitOptions cuts the
 * arguments into name and value pairs and refuses unknown names, then parseCaptureOptions or
 * parseBenchOptions walks the pairs in order and converts the values. Both fill a local result and
 * assign it to the caller's struct as the last step, so a failure leaves that struct as it was.
 * parseCount, parseSize, parseSeconds and parseKeyName merely return false on bad text and leave
 * the message to their callers. As pairs are applied in order, a repeated option replaces its
 * earlier value, lists included.
 */
#include "common/options.h"

#include <cctype>
#include <limits>

namespace tools {
namespace {

std::string lowerCase(std::string text) {
    // std::tolower is defined only for EOF and unsigned char values, so a char that may be
    // negative is cast before the call.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One "--name value" pair, or "--help". Names without a value are refused.
struct Option {
    std::string name;  // without the leading dashes
    std::string value;
};

// Splits the arguments into options. `known` lists the names that take a value.
bool splitOptions(const std::vector<std::string>& args, const std::vector<std::string>& known,
                  bool* help, std::vector<Option>* options, std::string* error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            *help = true;
            // Asking for help does not end the loop: the remaining arguments are still checked,
            // and an unknown option beside --help is still an error.
            continue;
        }
        // The length test also refuses a bare "--", which has no name after its dashes.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            *error = "unexpected argument '" + arg + "' (options are --name value)";
            return false;
        }
        Option option;
        const std::size_t equals = arg.find('=');
        const bool inlineValue = equals != std::string::npos;
        // The argument begins with "--", so the first '=' is at index 2 or later and equals - 2
        // cannot wrap. "--frames=10" has it at 8, which gives the six characters "frames"; a
        // second '=' stays in the value.
        option.name = arg.substr(2, inlineValue ? equals - 2 : std::string::npos);
        bool isKnown = false;
        for (const std::string& name : known) isKnown = isKnown || name == option.name;
        if (!isKnown) {
            *error = "unknown option '--" + option.name + "'";
            return false;
        }
        if (inlineValue) {
            option.value = arg.substr(equals + 1);
        } else {
            if (i + 1 >= args.size()) {
                *error = "--" + option.name + " needs a value";
                return false;
            }
            // The next argument is the value whatever it looks like, even with leading dashes.
            // Advancing i here keeps the loop from reading it again as an option.
            option.value = args[++i];
        }
        options->push_back(option);
    }
    return true;
}

// Reads a count in the closed range min to max. parseCount enforces the upper end and the digits,
// the comparison here the lower one; *value is written only on success, so the default in the
// caller's result survives a refusal.
bool countOption(const Option& option, std::uint64_t min, std::uint64_t max, std::uint64_t* value,
                 std::string* error) {
    std::uint64_t parsed = 0;
    if (!parseCount(option.value, max, &parsed) || parsed < min) {
        *error = "--" + option.name + " takes a whole number from " + std::to_string(min) +
                 " to " + std::to_string(max) + ", not '" + option.value + "'";
        return false;
    }
    *value = parsed;
    return true;
}

// An empty path is refused because an empty string in the option structs already means "not
// given"; "--out=" would otherwise look like no --out at all.
bool pathOption(const Option& option, std::string* value, std::string* error) {
    if (option.value.empty()) {
        *error = "--" + option.name + " needs a non-empty path";
        return false;
    }
    *value = option.value;
    return true;
}

}  // namespace

// Writes *value only when the whole text is accepted. The largest 64-bit value,
// 18446744073709551615, has 20 digits, so longer text is refused at once; leading zeros are
// allowed but count towards that length.
bool parseCount(const std::string& text, std::uint64_t max, std::uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before it can happen: result * 10 + digit fits exactly when result is
        // at most (largest - digit) / 10, rounded down. With result 1844674407370955161, a digit
        // of 5 still fits and a 6 is refused.
        if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        result = result * 10 + digit;
    }
    if (result > max) return false;
    *value = result;
    return true;
}

bool parseSize(const std::string& text, int* width, int* height) {
    // Splits at the first cross, so "792x566" gives "792" and "566". In "1x2x3" the second part is
    // "2x3", which parseCount refuses for its letter; an empty side fails there too.
    std::size_t cross = text.find_first_of("xX");
    if (cross == std::string::npos) return false;
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    if (!parseCount(text.substr(0, cross), kMaxSide, &w) ||
        !parseCount(text.substr(cross + 1), kMaxSide, &h) || w == 0 || h == 0)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    // Both sides are at most kMaxSide by now, so the casts to int lose nothing, and the outputs
    // are written together or not at all.
    return true;
}

// Reads the digits on each side of the dot as whole numbers and joins them afterwards, so the
// result does not depend on the locale, and signs and exponents fail as non-digits.
bool parseSeconds(const std::string& text, double max, double* value) {
    const std::size_t dot = text.find('.');
    // Without a dot the position is npos, and substr then takes the whole text.
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    // "5." and "." are refused with the rest: a dot needs digits after it.
    if (dot != std::string::npos && fraction.empty()) return false;
    if (whole.empty() && fraction.empty()) return false;
    std::uint64_t wholePart = 0;
    std::uint64_t fractionPart = 0;
    // Nine fraction digits are nanoseconds, more than any clock here resolves.
    if (!whole.empty() && !parseCount(whole, std::uint64_t(max), &wholePart)) return false;
    // The length is tested besides the value because leading zeros add digits without making the
    // number larger: "0000000001" is 1, yet has ten digits.
    if (!fraction.empty() && (fraction.size() > 9 || !parseCount(fraction, 999999999, &fractionPart)))
        return false;
    // The power of ten comes from the number of digits, not from their value, so zeros after the
    // dot count: "2.05" has fractionPart 5 and scale 100, which gives 2.05, not 2.5.
    double scale = 1.0;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10.0;
    const double seconds = double(wholePart) + double(fractionPart) / scale;
    // The whole part alone was held to the limit before, so the sum is tested again: with a limit
    // of 86400, "86400.5" gets this far and is refused here. "0" and "0.0" are refused by the
    // first half.
    if (!(seconds > 0.0) || seconds > max) return false;
    *value = seconds;
    return true;
}

// One character is looked up as a letter or digit, anything longer in the table of names. An empty
// name matches neither, and *virtualKey is left alone on failure.
bool parseKeyName(const std::string& name, DWORD* virtualKey) {
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[0])));
        // Letters and digits are their own virtual-key codes (upper case).
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            *virtualKey = c;
            return true;
        }
        return false;
    }
    struct Named {
        const char* name;
        DWORD key;
    };
    static const Named kNamed[] = {
        {"space", VK_SPACE}, {"up", VK_UP},       {"down", VK_DOWN},
        {"left", VK_LEFT},   {"right", VK_RIGHT}, {"escape", VK_ESCAPE},
    };
    const std::string lower = lowerCase(name);
    for (const Named& named : kNamed) {
        if (lower == named.name) {
            *virtualKey = named.key;
            return true;
        }
    }
    return false;
}

namespace {

// The items of a list separated by spaces, commas or tabs.
std::vector<std::string> listItems(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    // Runs one step past the end and reads a separator there, so the last item is pushed by the
    // same code as the others. Runs of separators make no empty items: "A, B" gives "A" and "B".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c != ' ' && c != ',' && c != '\t') {
            item += c;
            continue;
        }
        if (!item.empty()) items.push_back(item);
        item.clear();
    }
    return items;
}

bool keyItem(const std::string& name, DWORD* key, std::string* error) {
    if (parseKeyName(name, key)) return true;
    *error = "unknown key '" + name + "' (keys are letters, digits, Space, Up, Down, Left, Right, Escape)";
    return false;
}

bool frameItem(const std::string& text, std::uint64_t* frame, std::string* error) {
    // parseCount accepts 0 and writes it before the lower bound is tested, so *frame may have
    // changed on failure; the callers pass a local they then drop.
    if (parseCount(text, kMaxFrames, frame) && *frame >= 1) return true;
    *error = "'" + text + "' is not a frame number from 1 to " + std::to_string(kMaxFrames);
    return false;
}

}  // namespace

bool parseKeyList(const std::string& text, std::vector<DWORD>* keys, std::string* error) {
    // Built aside and assigned at the end, so one bad name leaves *keys untouched. Order and
    // duplicates are kept, since each entry is a key press of its own.
    std::vector<DWORD> parsed;
    for (const std::string& name : listItems(text)) {
        DWORD key = 0;
        if (!keyItem(name, &key, error)) return false;
        parsed.push_back(key);
    }
    *keys = parsed;
    return true;
}

// An item such as "43:Z" splits at its first colon into frame 43 and key 'Z'. Spaces separate
// items, so "43: Z" is read as "43:" and "Z" and fails on the first for its empty key name.
bool parseTimedKeys(const std::string& text, std::vector<TimedKey>* keys, std::string* error) {
    std::vector<TimedKey> parsed;
    for (const std::string& item : listItems(text)) {
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) {
            *error = "'" + item + "' is not FRAME:KEY";
            return false;
        }
        TimedKey timed;
        if (!frameItem(item.substr(0, colon), &timed.frame, error) ||
            !keyItem(item.substr(colon + 1), &timed.key, error))
            return false;
        parsed.push_back(timed);
    }
    *keys = parsed;
    return true;
}

bool parseFrameList(const std::string& text, std::vector<std::uint64_t>* frames, std::string* error) {
    std::vector<std::uint64_t> parsed;
    for (const std::string& item : listItems(text)) {
        std::uint64_t frame = 0;
        if (!frameItem(item, &frame, error)) return false;
        parsed.push_back(frame);
    }
    *frames = parsed;
    return true;
}

bool parseCaptureOptions(const std::vector<std::string>& args, CaptureOptions* options,
                         std::string* error) {
    CaptureOptions result;
    std::vector<Option> split;
    if (!splitOptions(args,
                      {"frames", "keys", "ticks", "clock-ms", "assets", "out", "keys-at", "ticks-at",
                       "clock-step-ms", "hashes"},
                      &result.help, &split, error))
        return false;
    // Every name in the list given to splitOptions has a branch below. A name added there without
    // one would be accepted and have no effect, because ok starts out true.
    for (const Option& option : split) {
        bool ok = true;
        if (option.name == "frames") {
            ok = countOption(option, 1, kMaxFrames, &result.frames, error);
        } else if (option.name == "ticks") {
            ok = countOption(option, 0, kMaxFrames, &result.ticks, error);
        } else if (option.name == "clock-ms") {
            std::uint64_t clock = 0;
            // The limit is the largest 32-bit value, so the cast after it cannot cut anything off.
            ok = countOption(option, 0, 0xFFFFFFFFu, &clock, error);
            result.clockMs = static_cast<std::uint32_t>(clock);
            // Tells "--clock-ms 0" from no --clock-ms, which leave the same value in clockMs.
            result.clockGiven = true;
        } else if (option.name == "keys") {
            ok = parseKeyList(option.value, &result.keys, error);
        } else if (option.name == "assets") {
            ok = pathOption(option, &result.assets, error);
        } else if (option.name == "out") {
            ok = pathOption(option, &result.out, error);
        } else if (option.name == "keys-at") {
            ok = parseTimedKeys(option.value, &result.keysAt, error);
            // The item parsers do not know which option they serve, so its name is put in front of
            // their message here.
            if (!ok) *error = "--keys-at: " + *error;
        } else if (option.name == "ticks-at") {
            ok = parseFrameList(option.value, &result.ticksAt, error);
            if (!ok) *error = "--ticks-at: " + *error;
        } else if (option.name == "clock-step-ms") {
            std::uint64_t step = 0;
            ok = countOption(option, 0, 0xFFFFFFFFu, &step, error);
            result.clockStepMs = static_cast<std::uint32_t>(step);
        } else if (option.name == "hashes") {
            ok = pathOption(option, &result.hashes, error);
        }
        if (!ok) return false;
    }
    // Tested after the loop because either option may come anywhere on the line; a request for
    // help needs no output file.
    if (!result.help && result.out.empty() && result.hashes.empty()) {
        *error = "--out FILE.png is required (or --hashes FILE)";
        return false;
    }
    *options = result;
    return true;
}

bool parseBenchOptions(const std::vector<std::string>& args, BenchOptions* options,
                       std::string* error) {
    BenchOptions result;
    std::vector<Option> split;
    if (!splitOptions(args, {"frames", "warmup", "size", "assets", "threads", "paced", "keys", "reuse"},
                      &result.help, &split, error))
        return false;
    // The frame count has a non-zero default, so its value cannot show whether --frames was given.
    bool framesGiven = false;
    for (const Option& option : split) {
        bool ok = true;
        if (option.name == "frames") {
            ok = countOption(option, 1, kMaxFrames, &result.frames, error);
            framesGiven = true;
        } else if (option.name == "warmup") {
            ok = countOption(option, 0, kMaxFrames, &result.warmup, error);
        } else if (option.name == "size") {
            ok = parseSize(option.value, &result.width, &result.height);
            if (!ok)
                *error = "--size takes WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide) +
                         ", not '" + option.value + "'";
        } else if (option.name == "assets") {
            ok = pathOption(option, &result.assets, error);
        } else if (option.name == "threads") {
            std::uint64_t threads = 0;
            ok = countOption(option, 0, kMaxThreads, &threads, error);
            // At most kMaxThreads, so it fits an int. The default of -1 cannot be typed, as
            // parseCount takes no sign; leaving the option out is the way to get it.
            result.threads = static_cast<int>(threads);
        } else if (option.name == "paced") {
            // parseSeconds refuses zero, so a pacedSeconds above 0 after the loop means that
            // --paced was given.
            ok = parseSeconds(option.value, kMaxPacedSeconds, &result.pacedSeconds);
            if (!ok)
                *error = "--paced takes seconds above 0, up to " +
                         std::to_string(static_cast<long long>(kMaxPacedSeconds)) +
                         " (such as 10 or 0.5), not '" + option.value + "'";
        } else if (option.name == "keys") {
            ok = parseKeyList(option.value, &result.keys, error);
        } else if (option.name == "reuse") {
            // Compared in lower case, so "ON" works, while the message quotes the value as typed.
            const std::string value = lowerCase(option.value);
            ok = value == "on" || value == "off";
            if (ok)
                result.reuse = value == "on" ? 1 : 0;
            else
                *error = "--reuse takes on or off, not '" + option.value + "'";
        }
        if (!ok) return false;
    }
    // A paced run lasts a time, not a number of frames; a count given beside
    // it would silently mean nothing.
    if (framesGiven && result.pacedSeconds > 0.0) {
        *error = "--frames and --paced exclude each other (--paced runs for a time)";
        return false;
    }
    *options = result;
    return true;
}

}  // namespace tools
