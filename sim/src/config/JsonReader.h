// The configuration loader's reader of the JSON tree: typed values (texts, numbers given as JSON
// numbers or as "0x1A2B" texts, sizes in GB, booleans, choices), objects with only the allowed
// keys and optional arrays, each checked against its limits. The first error is kept with its
// JSON pointer ("<source>: /controllers/0/drives/3/gb: <what>"); later ones are dropped.
//
// Internal to the configuration loader (sim/src/config/).
// Thread-safety: one reader per compilation.
#pragma once

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace sim::config {

using json = nlohmann::json;

// Reads typed values out of the JSON tree, remembering the first error with its path.
class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    bool Fail(const std::string& path, const std::string& what) {
        if (error_.empty()) error_ = source_ + ": " + (path.empty() ? "/" : path) + ": " + what;
        return false;
    }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

    static std::string At(const std::string& path, const std::string& key) {
        return path + "/" + key;
    }
    static std::string At(const std::string& path, std::size_t index) {
        return path + "/" + std::to_string(index);
    }

    // An object with only the allowed keys.
    bool Object(const json& j, const std::string& path,
                std::initializer_list<const char*> allowed) {
        if (!j.is_object()) return Fail(path, "expected an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : allowed) known = known || it.key() == k;
            if (!known)
                return Fail(At(path, it.key()), "unknown key (allowed: " + Join(allowed) + ")");
            if (it.key() == "comment" && !it->is_string())
                return Fail(At(path, it.key()), "expected a text");
        }
        return true;
    }
    // An optional array (absent: empty).
    const json* Array(const json& obj, const std::string& path, const char* key) {
        const auto it = obj.find(key);
        if (it == obj.end()) return &Empty();
        if (!it->is_array()) {
            Fail(At(path, key), "expected an array");
            return nullptr;
        }
        return &*it;
    }
    bool Has(const json& obj, const char* key) const { return obj.find(key) != obj.end(); }

    // A text of at most `maxLength` characters (UTF-8 as JSON gives it).
    bool Text(const json& obj, const std::string& path, const char* key, std::string& out,
              bool required, std::size_t maxLength = 256) {
        return TextIn(obj, path, key, out, required, maxLength, false);
    }
    // A text that goes into an ASCII device string (INQUIRY, IDENTIFY, controller structures):
    // printable ASCII only, at most `maxLength` characters.
    bool AsciiText(const json& obj, const std::string& path, const char* key, std::string& out,
                   bool required, std::size_t maxLength) {
        return TextIn(obj, path, key, out, required, maxLength, true);
    }
    // An unsigned number, given as a JSON number or as a text ("0x1A2B" or decimal).
    bool Number(const json& obj, const std::string& path, const char* key, std::uint64_t& out,
                bool required, std::uint64_t min, std::uint64_t max) {
        const auto it = obj.find(key);
        if (it == obj.end())
            return required ? Fail(At(path, key), "missing (a number is required)") : true;
        std::uint64_t v = 0;
        if (it->is_number_unsigned()) {
            v = it->get<std::uint64_t>();
        } else if (it->is_number_integer()) {
            return Fail(At(path, key), "must not be negative");
        } else if (it->is_string()) {
            if (!ParseNumber(it->get_ref<const std::string&>(), v)) {
                return Fail(At(path, key),
                            "\"" + it->get_ref<const std::string&>() + "\" is not a number");
            }
        } else {
            return Fail(At(path, key), "expected a number");
        }
        if (v < min || v > max) {
            return Fail(At(path, key), std::to_string(v) + " is out of range " +
                                           std::to_string(min) + ".." + std::to_string(max));
        }
        out = v;
        return true;
    }
    template <typename T>
    bool Num(const json& obj, const std::string& path, const char* key, T& out, bool required,
             std::uint64_t min, std::uint64_t max) {
        std::uint64_t v = out;
        if (!Number(obj, path, key, v, required, min, max)) return false;
        out = static_cast<T>(v);
        return true;
    }
    // A positive size in gigabytes (10^9 bytes), fractions allowed.
    bool Gigabytes(const json& obj, const std::string& path, const char* key, double& out,
                   bool required) {
        const auto it = obj.find(key);
        if (it == obj.end())
            return required ? Fail(At(path, key), "missing (a size in GB is required)") : true;
        if (!it->is_number()) return Fail(At(path, key), "expected a size in GB");
        const double v = it->get<double>();
        if (!(v > 0) || v > 1e9)
            return Fail(At(path, key), "must be a positive size in GB up to 10^9");
        out = v;
        return true;
    }
    bool Boolean(const json& obj, const std::string& path, const char* key, bool& out) {
        const auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_boolean()) return Fail(At(path, key), "expected true or false");
        out = it->get<bool>();
        return true;
    }
    bool Choice(const json& obj, const std::string& path, const char* key, std::string& out,
                std::initializer_list<const char*> choices) {
        if (!Text(obj, path, key, out, false)) return false;
        for (const char* c : choices) {
            if (out == c) return true;
        }
        return Fail(At(path, key), "\"" + out + "\" is not one of " + Join(choices));
    }

    // Characters of a UTF-8 text: the bytes that do not continue a sequence.
    static std::size_t Utf8Length(const std::string& s) {
        std::size_t n = 0;
        for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    }

    static bool ParseNumber(const std::string& s, std::uint64_t& out) {
        if (s.empty()) return false;
        int base = 10;
        std::size_t i = 0;
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            i = 2;
        }
        std::uint64_t v = 0;
        for (; i < s.size(); ++i) {
            const int d = std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0'
                          : base == 16 && std::isxdigit(static_cast<unsigned char>(s[i]))
                              ? std::tolower(static_cast<unsigned char>(s[i])) - 'a' + 10
                              : -1;
            if (d < 0) return false;
            if (v > (~std::uint64_t{0} - static_cast<std::uint64_t>(d)) /
                        static_cast<std::uint64_t>(base))
                return false;
            v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        }
        out = v;
        return true;
    }

private:
    bool TextIn(const json& obj, const std::string& path, const char* key, std::string& out,
                bool required, std::size_t maxLength, bool ascii) {
        const auto it = obj.find(key);
        if (it == obj.end())
            return required ? Fail(At(path, key), "missing (a text is required)") : true;
        if (!it->is_string()) return Fail(At(path, key), "expected a text");
        const auto& s = it->get_ref<const std::string&>();
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) return Fail(At(path, key), "holds a control character");
            if (ascii && u > 0x7F)
                return Fail(At(path, key), "holds a character that is not ASCII");
        }
        if (Utf8Length(s) > maxLength)
            return Fail(At(path, key), "longer than " + std::to_string(maxLength) + " characters");
        out = s;
        return true;
    }
    static std::string Join(std::initializer_list<const char*> items) {
        std::string s;
        for (const char* i : items) s += (s.empty() ? "" : ", ") + std::string(i);
        return s;
    }
    static const json& Empty() {
        static const json empty = json::array();
        return empty;
    }
    std::string source_;
    std::string error_;
};

}  // namespace sim::config
