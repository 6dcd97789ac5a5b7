// The simulated Windows Installer: .MSI files of JSON (see SimMachine.h), the plug-in's three SQL
// texts on their Property table, and product installs that journal their properties, write the
// package's status file and place its key file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "installer/winhost/SimMachine.h"
#include "installer/winhost/Texts.h"

namespace WinHost {

namespace {

constexpr std::uint32_t kErrorInstallPackageOpenFailed = 1619;

// Reads a quoted SQL literal at `at` ('' stands for one quote); false when there is none.
bool SqlLiteral(const Text& sql, std::size_t& at, Text& out) {
    if (at >= sql.size() || sql[at] != u'\'') return false;
    out.clear();
    for (std::size_t i = at + 1; i < sql.size(); ++i) {
        if (sql[i] != u'\'') {
            out.push_back(sql[i]);
        } else if (i + 1 < sql.size() && sql[i + 1] == u'\'') {
            out.push_back(u'\'');
            ++i;
        } else {
            at = i + 1;
            return true;
        }
    }
    return false;
}

// Matches `sql` against a template of literal pieces with "%s" for a quoted literal each.
bool MatchSql(const Text& sql, const Text& pattern, std::vector<Text>& values) {
    values.clear();
    std::size_t s = 0, p = 0;
    while (p < pattern.size()) {
        if (pattern.compare(p, 4, u"'%s'") == 0) {
            Text value;
            if (!SqlLiteral(sql, s, value)) return false;
            values.push_back(value);
            p += 4;
        } else {
            if (s >= sql.size() || sql[s] != pattern[p]) return false;
            ++s;
            ++p;
        }
    }
    return s == sql.size();
}

// The properties of an install's text: NAME=value or NAME="value" ("" inside for a quote).
std::vector<std::pair<Text, Text>> ParseProperties(const Text& text) {
    std::vector<std::pair<Text, Text>> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ') ++i;
        const std::size_t eq = text.find(u'=', i);
        if (i >= text.size() || eq == Text::npos) break;
        const Text name = text.substr(i, eq - i);
        Text value;
        i = eq + 1;
        if (i < text.size() && text[i] == u'"') {
            for (++i; i < text.size(); ++i) {
                if (text[i] != u'"') {
                    value.push_back(text[i]);
                } else if (i + 1 < text.size() && text[i + 1] == u'"') {
                    value.push_back(u'"');
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            while (i < text.size() && text[i] != u' ') value.push_back(text[i++]);
        }
        out.push_back({name, value});
    }
    return out;
}

bool ReadJson(SimMachine& machine, const Text& path, nlohmann::json& out) {
    std::string bytes;
    if (machine.ReadFile(path, bytes) != kErrorSuccess) return false;
    out = nlohmann::json::parse(bytes, nullptr, false);
    return out.is_object();
}

}  // namespace

std::uint32_t SimMachine::OpenDatabase(const Text& path, int persist, std::uint32_t& database) {
    if (const std::uint32_t e = Fault("MsiOpenDatabase", path)) return e;
    nlohmann::json document;
    if (!ReadJson(*this, path, document)) return kErrorOpenFailed;
    MsiDatabase db;
    db.path = GetFullPath(path);
    db.persist = persist;
    if (const auto table = document.find("Property"); table != document.end() && table->is_object())
        for (const auto& [name, value] : table->items())
            db.properties.push_back(
                {FromUtf8(name), value.is_string() ? FromUtf8(value.get<std::string>()) : Text()});
    database = msi_->next++;
    msi_->databases[database] = std::move(db);
    return kErrorSuccess;
}

std::uint32_t SimMachine::OpenView(std::uint32_t database, const Text& sql, std::uint32_t& view) {
    if (!msi_->databases.count(database)) return kErrorInvalidHandle;
    if (const std::uint32_t e = Fault("MsiDatabaseOpenView", sql)) return e;
    MsiView v;
    v.database = database;
    std::vector<Text> values;
    if (MatchSql(sql, u"SELECT Property.Value FROM Property WHERE Property='%s'", values)) {
        v.kind = 1;
        v.name = values[0];
    } else if (MatchSql(sql,
                        u"UPDATE Property SET Property.Value='%s' WHERE Property.Property='%s'",
                        values)) {
        v.kind = 2;
        v.value = values[0];
        v.name = values[1];
    } else if (MatchSql(sql,
                        u"Insert INTO Property (Property.Property, Property.Value) VALUES ('%s', "
                        u"'%s')",
                        values)) {
        v.kind = 3;
        v.name = values[0];
        v.value = values[1];
    } else {
        return kErrorBadQuerySyntax;
    }
    view = msi_->next++;
    msi_->views[view] = v;
    return kErrorSuccess;
}

std::uint32_t SimMachine::ExecuteView(std::uint32_t view) {
    const auto it = msi_->views.find(view);
    if (it == msi_->views.end()) return kErrorInvalidHandle;
    if (const std::uint32_t e = Fault("MsiViewExecute", it->second.name)) return e;
    MsiView& v = it->second;
    MsiDatabase& db = msi_->databases.at(v.database);
    v.executed = true;
    if (v.kind == 1) return kErrorSuccess;
    if (db.persist == 0) return kErrorFunctionFailed;  // read-only
    for (auto& [name, value] : db.properties) {
        if (name != v.name) continue;
        if (v.kind == 3) return kErrorFunctionFailed;  // the row exists
        value = v.value;
        db.changed = true;
        return kErrorSuccess;
    }
    if (v.kind == 3) {
        db.properties.push_back({v.name, v.value});
        db.changed = true;
    }
    return kErrorSuccess;
}

std::uint32_t SimMachine::FetchRecord(std::uint32_t view, std::uint32_t& record) {
    const auto it = msi_->views.find(view);
    if (it == msi_->views.end() || !it->second.executed) return kErrorInvalidHandle;
    MsiView& v = it->second;
    if (v.kind != 1 || v.fetched) return kErrorNoMoreItems;
    v.fetched = true;
    for (const auto& [name, value] : msi_->databases.at(v.database).properties)
        if (name == v.name) {
            record = msi_->next++;
            msi_->records[record] = value;
            return kErrorSuccess;
        }
    return kErrorNoMoreItems;
}

std::uint32_t SimMachine::GetRecordString(std::uint32_t record, std::uint32_t field,
                                          std::size_t capacity, Text& out) {
    const auto it = msi_->records.find(record);
    if (it == msi_->records.end() || field != 1) return kErrorInvalidParameter;
    if (it->second.size() >= capacity) return kErrorMoreData;
    out = it->second;
    return kErrorSuccess;
}

std::uint32_t SimMachine::CommitDatabase(std::uint32_t database) {
    const auto it = msi_->databases.find(database);
    if (it == msi_->databases.end()) return kErrorInvalidHandle;
    MsiDatabase& db = it->second;
    if (const std::uint32_t e = Fault("MsiDatabaseCommit", db.path)) return e;
    if (db.persist == 0 || !db.changed) return kErrorSuccess;
    nlohmann::json document;
    if (!ReadJson(*this, db.path, document)) return kErrorOpenFailed;
    nlohmann::json table = nlohmann::json::object();
    std::string rows;
    for (const auto& [name, value] : db.properties) {
        table[ToUtf8(name)] = ToUtf8(value);
        rows.append(" ").append(ToUtf8(name)).append("=").append(ToUtf8(value));
    }
    document["Property"] = table;
    std::ofstream out(HostPath(db.path), std::ios::binary | std::ios::trunc);
    out << document.dump(2) << '\n';
    if (!out) return kErrorFunctionFailed;
    db.changed = false;
    Journal("MsiDatabaseCommit " + ToUtf8(db.path) + ": Property" + rows);
    return kErrorSuccess;
}

std::uint32_t SimMachine::CloseView(std::uint32_t view) {
    return msi_->views.erase(view) ? kErrorSuccess : kErrorInvalidHandle;
}

std::uint32_t SimMachine::CloseHandle(std::uint32_t handle) {
    if (msi_->databases.erase(handle) || msi_->views.erase(handle) || msi_->records.erase(handle))
        return kErrorSuccess;
    return kErrorInvalidHandle;
}

std::uint32_t SimMachine::SetInternalUi(std::uint32_t level) {
    const std::uint32_t previous = msi_->uiLevel;
    msi_->uiLevel = level;
    return previous;
}

std::uint32_t SimMachine::InstallProduct(const Text& package, const Text& properties) {
    Journal("MsiInstallProduct " + ToUtf8(package) + " UI level " + std::to_string(msi_->uiLevel) +
            " properties |" + ToUtf8(properties) + "|");
    if (const std::uint32_t e = Fault("MsiInstallProduct", package)) return e;
    nlohmann::json document;
    if (!ReadJson(*this, package, document)) return kErrorInstallPackageOpenFailed;
    Text currentDirectory, keyFile, remove;
    for (const auto& [name, value] : ParseProperties(properties)) {
        if (EqualNoCase(name, u"CURRENTDIR")) currentDirectory = value;
        if (EqualNoCase(name, u"KEYFILE")) keyFile = value;
        if (EqualNoCase(name, u"REMOVE")) remove = value;
    }
    if (EqualNoCase(remove, u"ALL")) {
        const nlohmann::json removal = document.value("remove", nlohmann::json::object());
        return removal.is_object() ? removal.value("code", 0u) : 0u;
    }
    nlohmann::json run = document.value("install", nlohmann::json::object());
    if (run.is_array()) {
        std::size_t& done = msi_->installs[LowerAscii(GetFullPath(package))];
        run = run.empty() ? nlohmann::json::object() : run[std::min(done, run.size() - 1)];
        ++done;
    }
    if (!run.is_object()) return kErrorInstallFailure;
    const std::uint32_t code = run.value("code", 0u);
    if (const auto report = run.find("report"); report != run.end() && !currentDirectory.empty()) {
        std::string text;
        if (report->is_string()) {
            text = report->get<std::string>();
        } else if (report->is_array()) {
            for (const auto& line : *report)
                if (line.is_string()) text += line.get<std::string>() + "\r\n";
        }
        std::ofstream(HostPath(currentDirectory + u"\\report.file"), std::ios::binary) << text;
    }
    const bool succeeded = code == kErrorSuccess || code == kErrorSuccessRebootInitiated ||
                           code == kErrorSuccessRebootRequired;
    if (run.contains("keyFile") && run["keyFile"].is_string())
        keyFile = FromUtf8(run["keyFile"].get<std::string>());
    if (succeeded && !keyFile.empty() && run.contains("version")) {
        const std::string at = HostPath(keyFile);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(at).parent_path(), ec);
        std::ofstream(at, std::ios::binary)
            << "FileVersion=" << run.value("version", std::string()) << "\r\n";
    }
    return code;
}

}  // namespace WinHost
