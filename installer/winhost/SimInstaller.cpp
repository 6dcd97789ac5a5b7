// The simulated Windows Installer: package databases through libmsi with the Windows Installer's
// open modes and handles, and product installs played from the package's own tables (see
// SimMachine.h), which journal their properties, write the package's status file and place or
// remove its files.
#include <gio/gio.h>
#include <libmsi.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "installer/winhost/SimMachine.h"
#include "installer/winhost/Texts.h"

namespace WinHost {

namespace {

namespace fs = std::filesystem;

// InstallProduct answers 1619 for a package that is not there or whose size cannot be read, and
// 1620 for one that is too large, that libmsi will not open, or that has no ProductCode in its
// Property table.
constexpr std::uint32_t kErrorInstallPackageOpenFailed = 1619;
constexpr std::uint32_t kErrorInstallPackageInvalid = 1620;

// A GError the library hands back, freed when it goes.
struct MsiError {
    GError* error = nullptr;
    ~MsiError() { g_clear_error(&error); }
    // GLib wants the error slot to be null before a call fills it, so an earlier error is freed
    // first. One MsiError can then serve several calls in turn, as in ForEachRow.
    GError** Out() {
        g_clear_error(&error);
        return &error;
    }
};

// A reference of the library's, dropped when it goes.
template <typename T>
struct Owned {
    T* object = nullptr;
    explicit Owned(T* o = nullptr) : object(o) {}
    ~Owned() {
        if (object) g_object_unref(object);
    }
    // Two copies would each drop the same single reference, so the object stays with one owner.
    // Taking the pointer through get() does not move that ownership.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

// A string field of a record as text (empty for a null field).
Text RecordText(LibmsiRecord* record, unsigned field) {
    // The library returns a newly allocated string, which the caller must free, or null. It is
    // copied into a Text first, so callers have nothing to release.
    gchar* value = libmsi_record_get_string(record, field);
    Text out = value ? FromUtf8(value) : Text();
    g_free(value);
    return out;
}

// Whether an SQL text reads only: its first word is SELECT.
bool IsSelect(const Text& sql) {
    std::size_t i = 0;
    while (i < sql.size() &&
           (sql[i] == u' ' || sql[i] == u'\t' || sql[i] == u'\r' || sql[i] == u'\n'))
        ++i;
    // The length test keeps a longer word such as SELECTED from passing. For "  select X" the loop
    // stops at i = 2, the six characters match without regard to case, and the blank at index 8
    // ends the word. An empty text gives false.
    return EqualNoCase(sql.substr(i, 6), u"SELECT") &&
           (sql.size() == i + 6 || sql[i + 6] == u' ' || sql[i + 6] == u'\t');
}

// Opens a package database: 0, or why not (missing, too large, not a Windows Installer database).
std::uint32_t OpenPackage(const std::string& hostPath, int persist, const std::string& commitPath,
                          LibmsiDatabase*& out, std::uint32_t invalid) {
    // Cleared first, so that every failure leaves null and the caller has no reference to drop.
    out = nullptr;
    std::error_code ec;
    if (hostPath.empty() || !fs::is_regular_file(hostPath, ec)) return kErrorOpenFailed;
    const std::uintmax_t size = fs::file_size(hostPath, ec);
    if (ec) return kErrorOpenFailed;
    // The size is checked before the library opens the file. Too large counts as the caller's own
    // code for an invalid package, not as a failure to open.
    if (size > SimMachine::kMaxPackageBytes) return invalid;
    MsiError error;
    // With persist the changes go to commitPath; without it the database is read-only and no
    // second path is passed. On success the caller owns the reference in out.
    out = libmsi_database_new(hostPath.c_str(),
                              persist ? LIBMSI_DB_FLAGS_TRANSACT : LIBMSI_DB_FLAGS_READONLY,
                              persist ? commitPath.c_str() : nullptr, error.Out());
    return out ? kErrorSuccess : invalid;
}

// The rows of a SELECT on `db`; false when the query does not run (a missing table among them).
template <typename Row>
bool ForEachRow(LibmsiDatabase* db, const char* sql, Row&& row) {
    MsiError error;
    Owned<LibmsiQuery> query(libmsi_query_new(db, sql, error.Out()));
    if (!query || !libmsi_query_execute(query.get(), nullptr, error.Out())) return false;
    // The loop ends when the fetch gives no record or the callback returns false, which is how a
    // caller takes just the first row. Each record is dropped at the end of its turn, so a
    // callback must copy what it keeps.
    for (;;) {
        Owned<LibmsiRecord> record(libmsi_query_fetch(query.get(), error.Out()));
        if (!record) break;
        if (!row(record.get())) break;
    }
    libmsi_query_close(query.get(), nullptr);
    // True says that the query ran, not that there were rows: an empty table gives true without
    // one call of row.
    return true;
}

// Copies a stream field into a host file, a block at a time.
bool WriteStream(LibmsiRecord* record, unsigned field, const std::string& to) {
    Owned<GInputStream> in(libmsi_record_get_stream(record, field));
    // Without a stream the answer is false before the target is created or truncated.
    if (!in) return false;
    std::error_code ec;
    // The parent folders may not exist yet on the simulated drive. The error is not looked at
    // here, because the file then fails to open and the last line answers false.
    fs::create_directories(fs::path(to).parent_path(), ec);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    char block[64 * 1024];
    for (;;) {
        MsiError error;
        const gssize n = g_input_stream_read(in.get(), block, sizeof block, nullptr, error.Out());
        if (n < 0) return false;
        if (n == 0) break;
        out.write(block, n);
    }
    return static_cast<bool>(out);
}

// The properties of an install's text: NAME=value or NAME="value" ("" inside for a quote).
std::vector<std::pair<Text, Text>> ParseProperties(const Text& text) {
    std::vector<std::pair<Text, Text>> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ') ++i;
        // Without a further equals sign parsing ends, so trailing words and blanks are dropped
        // without an error.
        const std::size_t eq = text.find(u'=', i);
        if (i >= text.size() || eq == Text::npos) break;
        const Text name = text.substr(i, eq - i);
        Text value;
        i = eq + 1;
        if (i < text.size() && text[i] == u'"') {
            // For B="x ""y""" the loop takes x and the blank, turns the first doubled quote into
            // one, takes y, turns the second pair into one and stops at the last quote: the value
            // is x "y". Without a closing quote the value runs to the end of the text.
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

}  // namespace

// Owns the libmsi objects behind the handles given out. Callers hold numbers only; the methods
// look them up in these maps and answer kErrorInvalidHandle for one that is not there.
struct SimMachine::Msi {
    struct Database {
        LibmsiDatabase* db = nullptr;
        Text path;  // the full Windows path
        std::string hostPath, commitPath;
        int persist = 0;
        std::vector<std::string> changes;  // the changing statements since the last commit
    };
    struct View {
        std::uint32_t database = 0;
        LibmsiQuery* query = nullptr;
        std::string sql;
        // The first is fixed when the view opens. The second is set by ExecuteView and cleared by
        // CloseView, and FetchRecord demands it.
        bool select = false, executed = false;
    };
    std::map<std::uint32_t, Database> databases;
    std::map<std::uint32_t, View> views;
    std::map<std::uint32_t, LibmsiRecord*> records;
    // One counter numbers databases, views and records alike, so a handle is in one map at most
    // and CloseHandle can try them in turn. It starts at 1 because 0 is the Windows Installer's
    // null handle.
    std::uint32_t next = 1;
    std::uint32_t uiLevel = 5;

    ~Msi() {
        // Releases the handles nobody closed, derived objects first: records, then views, then the
        // databases they query.
        for (auto& [handle, record] : records) g_object_unref(record);
        for (auto& [handle, view] : views) g_object_unref(view.query);
        for (auto& [handle, database] : databases) g_object_unref(database.db);
    }
};

void SimMachine::MsiDeleter::operator()(Msi* msi) const {
    // Deleting needs the complete type, and Msi is complete here but not in SimMachine.cpp, where
    // msi_ is created and destroyed. NewMsi is here for the same reason.
    delete msi;
}

std::unique_ptr<SimMachine::Msi, SimMachine::MsiDeleter> SimMachine::NewMsi() {
    return std::unique_ptr<Msi, MsiDeleter>(new Msi());
}

std::uint32_t SimMachine::OpenDatabase(const Text& path, int persist, std::uint32_t& database) {
    // Scripted failures are asked for before the other checks, so they take effect even for a path
    // that does not exist.
    if (const std::uint32_t e = Fault("MsiOpenDatabase", path)) return e;
    if (persist != 0 && persist != 1) return kErrorInvalidParameter;
    Msi::Database db;
    db.path = GetFullPath(path);
    db.hostPath = HostPath(db.path);
    // The library writes a transacted database's changes to another file, which a commit then
    // moves over the package: a database closed without a commit leaves the package as it was.
    db.commitPath = db.hostPath + ".commit";
    db.persist = persist;
    if (const std::uint32_t e =
            OpenPackage(db.hostPath, persist, db.commitPath, db.db, kErrorInstallPackageInvalid))
        return e;
    // A number is used up only after the open succeeded; on a failure the caller's variable stays
    // as it was.
    database = msi_->next++;
    msi_->databases[database] = std::move(db);
    return kErrorSuccess;
}

std::uint32_t SimMachine::OpenView(std::uint32_t database, const Text& sql, std::uint32_t& view) {
    const auto db = msi_->databases.find(database);
    if (db == msi_->databases.end()) return kErrorInvalidHandle;
    if (const std::uint32_t e = Fault("MsiDatabaseOpenView", sql)) return e;
    Msi::View v;
    v.database = database;
    v.sql = ToUtf8(sql);
    v.select = IsSelect(sql);
    MsiError error;
    v.query = libmsi_query_new(db->second.db, v.sql.c_str(), error.Out());
    if (!v.query) return kErrorBadQuerySyntax;  // as the Windows Installer answers a missing table
    view = msi_->next++;
    msi_->views[view] = std::move(v);
    return kErrorSuccess;
}

std::uint32_t SimMachine::ExecuteView(std::uint32_t view) {
    const auto it = msi_->views.find(view);
    if (it == msi_->views.end()) return kErrorInvalidHandle;
    Msi::View& v = it->second;
    if (const std::uint32_t e = Fault("MsiViewExecute", FromUtf8(v.sql))) return e;
    Msi::Database& db = msi_->databases.at(v.database);
    // The library would change a read-only database in memory; the Windows Installer refuses.
    if (!v.select && db.persist == 0) return kErrorFunctionFailed;
    MsiError error;
    if (!libmsi_query_execute(v.query, nullptr, error.Out())) return kErrorFunctionFailed;
    v.executed = true;
    // Noted after the statement ran, once for each execution. This list decides whether
    // CommitDatabase has work to do and becomes its journal line.
    if (!v.select) db.changes.push_back(v.sql);
    return kErrorSuccess;
}

std::uint32_t SimMachine::FetchRecord(std::uint32_t view, std::uint32_t& record) {
    const auto it = msi_->views.find(view);
    if (it == msi_->views.end() || !it->second.executed) return kErrorInvalidHandle;
    // A changing statement has no rows, which is answered as the end of the rows and not as an
    // error.
    if (!it->second.select) return kErrorNoMoreItems;
    MsiError error;
    LibmsiRecord* fetched = libmsi_query_fetch(it->second.query, error.Out());
    // Null can mean the end of the rows or a failed fetch; only the error slot tells them apart.
    if (!fetched) return error.error ? kErrorFunctionFailed : kErrorNoMoreItems;
    record = msi_->next++;
    msi_->records[record] = fetched;
    return kErrorSuccess;
}

std::uint32_t SimMachine::GetRecordString(std::uint32_t record, std::uint32_t field,
                                          std::size_t capacity, Text& out) {
    const auto it = msi_->records.find(record);
    if (it == msi_->records.end()) return kErrorInvalidHandle;
    if (field > libmsi_record_get_field_count(it->second)) return kErrorInvalidParameter;
    const Text value = RecordText(it->second, field);
    // The capacity counts the closing null, so "abc" needs 4. With 3 the answer is kErrorMoreData
    // and out is left unchanged.
    if (value.size() >= capacity) return kErrorMoreData;
    out = value;
    return kErrorSuccess;
}

std::uint32_t SimMachine::CommitDatabase(std::uint32_t database) {
    const auto it = msi_->databases.find(database);
    if (it == msi_->databases.end()) return kErrorInvalidHandle;
    Msi::Database& db = it->second;
    if (const std::uint32_t e = Fault("MsiDatabaseCommit", db.path)) return e;
    // Without changes there is nothing to move over the package, and no journal line is written.
    if (db.persist == 0 || db.changes.empty()) return kErrorSuccess;
    MsiError error;
    if (!libmsi_database_commit(db.db, error.Out())) return kErrorFunctionFailed;
    std::error_code ec;
    // The commit file lies in the package's own folder, so the rename replaces the package without
    // copying between file systems.
    fs::rename(db.commitPath, db.hostPath, ec);
    if (ec) return kErrorFunctionFailed;
    std::string changes;
    for (const std::string& sql : db.changes) changes += (changes.empty() ? "" : "; ") + sql;
    // Cleared only after the rename, so a commit that failed before it keeps its list of changes.
    db.changes.clear();
    Journal("MsiDatabaseCommit " + ToUtf8(db.path) + ": " + changes);
    return kErrorSuccess;
}

std::uint32_t SimMachine::CloseView(std::uint32_t view) {
    const auto it = msi_->views.find(view);
    if (it == msi_->views.end()) return kErrorInvalidHandle;
    // Ends this run of the query but keeps the view: ExecuteView can start it again, and
    // CloseHandle is still needed to drop it.
    libmsi_query_close(it->second.query, nullptr);
    it->second.executed = false;
    return kErrorSuccess;
}

std::uint32_t SimMachine::CloseHandle(std::uint32_t handle) {
    if (const auto r = msi_->records.find(handle); r != msi_->records.end()) {
        g_object_unref(r->second);
        msi_->records.erase(r);
        return kErrorSuccess;
    }
    if (const auto v = msi_->views.find(handle); v != msi_->views.end()) {
        g_object_unref(v->second.query);
        msi_->views.erase(v);
        return kErrorSuccess;
    }
    if (const auto d = msi_->databases.find(handle); d != msi_->databases.end()) {
        g_object_unref(d->second.db);
        msi_->databases.erase(d);
        return kErrorSuccess;
    }
    return kErrorInvalidHandle;
}

std::uint32_t SimMachine::SetInternalUi(std::uint32_t level) {
    const std::uint32_t previous = msi_->uiLevel;
    msi_->uiLevel = level;
    return previous;
}

std::uint32_t SimMachine::InstallProduct(const Text& package, const Text& properties) {
    // Journaled before Fault is asked, so an install scripted to fail still leaves its line. The
    // bars make blanks at either end of the properties visible.
    Journal("MsiInstallProduct " + ToUtf8(package) + " UI level " + std::to_string(msi_->uiLevel) +
            " properties |" + ToUtf8(properties) + "|");
    if (const std::uint32_t e = Fault("MsiInstallProduct", package)) return e;
    LibmsiDatabase* opened = nullptr;
    // Only the failure to open is told apart here. The others leave the pointer null and are
    // answered by the test that follows.
    if (OpenPackage(HostPath(package), 0, std::string(), opened, kErrorInstallPackageInvalid) ==
        kErrorOpenFailed)
        return kErrorInstallPackageOpenFailed;
    Owned<LibmsiDatabase> db(opened);
    if (!db) return kErrorInstallPackageInvalid;

    // The properties a formatted path may name: the install's, then the package's, then the
    // folders the Windows Installer sets.
    std::map<Text, Text> values;
    Text productCode;
    const bool hasProperties =
        ForEachRow(db.get(), "SELECT `Property`, `Value` FROM `Property`", [&](LibmsiRecord* r) {
            values.emplace(RecordText(r, 1), RecordText(r, 2));
            return true;
        });
    // Looked up before the install's text is applied, so a ProductCode given there cannot stand in
    // for one the package lacks.
    if (const auto code = values.find(u"ProductCode"); code != values.end())
        productCode = code->second;
    if (!hasProperties || productCode.empty()) return kErrorInstallPackageInvalid;
    Text currentDirectory, remove;
    for (const auto& [name, value] : ParseProperties(properties)) {
        // Assignment replaces the package's value, and the last of a repeated name counts. Names
        // are compared with regard to case, so remove=ALL does not remove.
        values[name] = value;
        if (name == u"CURRENTDIR") currentDirectory = value;
        if (name == u"REMOVE") remove = value;
    }
    // Fills in a folder that neither the install nor the package has set, with a closing
    // backslash: for a TEMP of C:\Windows\Temp, "[TempFolder]a.txt" becomes C:\Windows\Temp\a.txt.
    // An empty path sets nothing.
    auto folder = [&](const char16_t* name, const Text& path) {
        if (!values.count(name) && !path.empty())
            values[name] = path.back() == u'\\' ? path : path + u"\\";
    };
    Text variable;
    folder(u"WindowsFolder", GetVariable(u"SystemRoot", variable) ? variable : Text());
    folder(u"SystemFolder", systemDirectory_);
    folder(u"System64Folder", systemDirectory_);
    folder(u"ProgramFilesFolder", GetVariable(u"ProgramFiles", variable) ? variable : Text());
    folder(u"ProgramFiles64Folder", GetVariable(u"ProgramFiles", variable) ? variable : Text());
    folder(u"CommonAppDataFolder", GetVariable(u"ALLUSERSPROFILE", variable) ? variable : Text());
    folder(u"TempFolder", GetVariable(u"TEMP", variable) ? variable : Text());
    // [NAME] stands for the property's value (empty when it has none), as in a formatted field.
    auto format = [&](const Text& text) {
        Text out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A bracket without a partner is copied as ordinary text. A value put in for a name is
            // not searched for brackets again.
            const std::size_t close = text[i] == u'[' ? text.find(u']', i) : Text::npos;
            if (close == Text::npos) {
                out.push_back(text[i]);
                continue;
            }
            if (const auto it = values.find(text.substr(i + 1, close - i - 1)); it != values.end())
                out += it->second;
            i = close;
        }
        return out;
    };

    // Exactly ALL removes; another value of REMOVE plays the install. These two fixed words are
    // what goes into the SQL texts, so no quoting is needed there.
    const std::string action = remove == u"ALL" ? "REMOVE" : "INSTALL";
    std::uint32_t code = kErrorSuccess;
    // The first matching row sets the outcome. Without the table or a matching row the install
    // succeeds.
    ForEachRow(db.get(),
               ("SELECT `ReturnCode` FROM `SimOutcome` WHERE `Action`='" + action + "'").c_str(),
               [&](LibmsiRecord* r) {
                   code = static_cast<std::uint32_t>(libmsi_record_get_int(r, 1));
                   return false;
               });
    // Written before the outcome is judged, so a package that fails leaves its report too.
    if (!currentDirectory.empty())
        ForEachRow(db.get(),
                   ("SELECT `Data` FROM `SimStatusFile` WHERE `Action`='" + action + "'").c_str(),
                   [&](LibmsiRecord* r) {
                       WriteStream(r, 1, HostPath(currentDirectory + u"\\report.file"));
                       return false;
                   });
    // The two reboot codes count as success: the files are still handled, and the code goes back
    // to the caller unchanged.
    const bool succeeded = code == kErrorSuccess || code == kErrorSuccessRebootInitiated ||
                           code == kErrorSuccessRebootRequired;
    if (!succeeded) return code;
    ForEachRow(db.get(), "SELECT `Target`, `Data` FROM `SimFile`", [&](LibmsiRecord* r) {
        // A relative target is resolved against the current directory, which is on Z: unless it
        // lies inside the machine's own drives.
        const Text target = format(RecordText(r, 1));
        // A package installs onto the simulated machine only, never into this host's own files.
        if (target.empty() || GetFullPath(target)[0] == u'Z') return true;
        if (action == "REMOVE") {
            // The result is not used, so a file that is already gone does not change the install's
            // code.
            DeleteFile(target);
        } else if (WriteStream(r, 2, HostPath(target))) {
            Journal("InstallFile " + ToUtf8(GetFullPath(target)));
        }
        return true;
    });
    return code;
}

}  // namespace WinHost
