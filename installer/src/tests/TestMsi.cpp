/*
 * Creates and reads Windows Installer databases through libmsi. WriteMsi has the msibuild tool
 * make an empty database, fills it through Run and Insert inside a transaction, and moves the
 * committed copy over the target path. ReadMsiProperty opens such a file read-only and looks up
 * one value. The small holder types free GLib errors and objects on every return path.
 */
#include "installer/src/tests/TestMsi.h"

#include <gio/gio.h>
#include <libmsi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace corvinst::test {

namespace {

// GLib expects the error pointer to be null when a call starts. One holder can serve several calls
// in a row only because the code returns at the first failure that fills it.
struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() { g_clear_error(&error); }
};

// Drops one reference, which frees the object only if nobody else holds one; a record can thus
// keep a stream after the local Ref is gone.
struct Unref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

// Runs one statement with `params` (may be null).
bool Run(LibmsiDatabase* db, const std::string& sql, LibmsiRecord* params = nullptr) {
    GErrorHolder e;
    Ref<LibmsiQuery> query(libmsi_query_new(db, sql.c_str(), &e.error));
    // The record's fields fill the statement's "?" marks in order. A failure is printed with its
    // SQL, since the caller only gets false.
    if (!query || !libmsi_query_execute(query.get(), params, &e.error)) {
        std::fprintf(stderr, "WriteMsi: %s: %s\n", sql.c_str(), e.error ? e.error->message : "?");
        return false;
    }
    libmsi_query_close(query.get(), nullptr);
    return true;
}

// One field of a row to insert: a text, a number or a stream's bytes.
struct Field {
    // Text and stream bytes share one member and differ only by kind. Stream bytes are passed with
    // their size, so zero bytes survive; a text ends at its first zero byte.
    enum Kind { kText, kNumber, kStream } kind;
    std::string text;
    int number = 0;
    static Field Text(const std::string& t) { return {kText, t}; }
    static Field Number(int n) { return {kNumber, {}, n}; }
    static Field Stream(const std::string& bytes) { return {kStream, bytes}; }
};

// Inserts one row: `sql` with a "?" per field.
bool Insert(LibmsiDatabase* db, const std::string& sql, const std::vector<Field>& fields) {
    Ref<LibmsiRecord> row(libmsi_record_new(static_cast<guint>(fields.size())));
    // Record fields count from 1 and the vector from 0: the first "?" is field 1 and takes
    // fields[0].
    for (guint i = 1; i <= fields.size(); ++i) {
        const Field& f = fields[i - 1];
        if (f.kind == Field::kText) {
            libmsi_record_set_string(row.get(), i, f.text.c_str());
        } else if (f.kind == Field::kNumber) {
            libmsi_record_set_int(row.get(), i, f.number);
        } else {
            // The memory stream does not copy the bytes, it points into f.text. This holds because
            // the caller's vector outlives the Run call below, which consumes the stream.
            Ref<GInputStream> in(g_memory_input_stream_new_from_data(
                f.text.data(), static_cast<gssize>(f.text.size()), nullptr));
            GErrorHolder e;
            if (!libmsi_record_set_stream(row.get(), i, in.get(), f.text.size(), nullptr, &e.error))
                return false;
        }
    }
    return Run(db, sql, row.get());
}

}  // namespace

MsiTables PackageTables(int returnCode, std::optional<std::string> statusFile) {
    MsiTables tables;
    // PackageTables(5, "x") gives an INSTALL that answers 5 and writes "x", and a REMOVE that
    // answers 0 and writes nothing.
    tables.outcomes = {{"INSTALL", returnCode, std::move(statusFile)}, {"REMOVE", 0, std::nullopt}};
    return tables;
}

bool WriteMsi(const std::string& hostPath, const MsiTables& tables) {
    // msibuild makes the empty database with its summary information (the library's own create
    // leaks a little, which the sanitizer would report); the tables go in through a transaction.
    std::remove(hostPath.c_str());
    const std::string create = std::string(CORVINST_MSIBUILD) + " '" + hostPath +
                               "' -s 'Zkt Storage Controller Driver' Zkt 'x64;1033' "
                               "'{0E7B3A51-9C2D-4F86-B1A4-7D2E5F6C8B90}'";
    if (std::system(create.c_str()) != 0) return false;
    // The commit writes to this second path, so hostPath keeps the empty database until the rename
    // at the end.
    const std::string commitPath = hostPath + ".new";
    GErrorHolder e;
    Ref<LibmsiDatabase> db(libmsi_database_new(hostPath.c_str(), LIBMSI_DB_FLAGS_TRANSACT,
                                               commitPath.c_str(), &e.error));
    if (!db) return false;
    // "ok &=" always evaluates its right side, so later statements still run after a failure and
    // can print their own errors; the commit is skipped if any of them failed.
    bool ok = true;
    // An absent value leaves out the whole table, while an empty list creates a table without
    // rows; a reader can meet both cases.
    if (tables.properties) {
        ok &= Run(db.get(),
                  "CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT "
                  "NULL PRIMARY KEY `Property`)");
        for (const auto& [name, value] : *tables.properties)
            ok &= Insert(db.get(), "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)",
                         {Field::Text(name), Field::Text(value)});
    }
    if (!tables.outcomes.empty()) {
        ok &= Run(db.get(),
                  "CREATE TABLE `SimOutcome` (`Action` CHAR(16) NOT NULL, `ReturnCode` LONG NOT "
                  "NULL PRIMARY KEY `Action`)");
        // This table is created whenever there are outcomes, even if none has a status file, so a
        // query on it finds no row instead of failing on a missing table.
        ok &= Run(db.get(),
                  "CREATE TABLE `SimStatusFile` (`Action` CHAR(16) NOT NULL, `Data` OBJECT NOT "
                  "NULL PRIMARY KEY `Action`)");
        for (const MsiTables::Outcome& outcome : tables.outcomes) {
            ok &=
                Insert(db.get(), "INSERT INTO `SimOutcome` (`Action`, `ReturnCode`) VALUES (?, ?)",
                       {Field::Text(outcome.action), Field::Number(outcome.returnCode)});
            // Tests whether a value is present, not whether it has content: an empty string still
            // gets a row, only nullopt gets none.
            if (outcome.statusFile)
                ok &=
                    Insert(db.get(), "INSERT INTO `SimStatusFile` (`Action`, `Data`) VALUES (?, ?)",
                           {Field::Text(outcome.action), Field::Stream(*outcome.statusFile)});
        }
    }
    if (!tables.files.empty()) {
        ok &= Run(db.get(),
                  "CREATE TABLE `SimFile` (`File` CHAR(72) NOT NULL, `Target` CHAR(255) NOT NULL, "
                  "`Data` OBJECT NOT NULL PRIMARY KEY `File`)");
        for (const MsiTables::File& file : tables.files)
            ok &= Insert(
                db.get(), "INSERT INTO `SimFile` (`File`, `Target`, `Data`) VALUES (?, ?, ?)",
                {Field::Text(file.key), Field::Text(file.target), Field::Stream(file.data)});
    }
    if (!ok || !libmsi_database_commit(db.get(), &e.error)) return false;
    // The database must be closed before its file is moved. The rename then replaces the empty one
    // at hostPath in a single step.
    db.reset();
    return std::rename(commitPath.c_str(), hostPath.c_str()) == 0;
}

std::optional<std::string> ReadMsiProperty(const std::string& hostPath, const std::string& name) {
    GErrorHolder e;
    Ref<LibmsiDatabase> db(
        libmsi_database_new(hostPath.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &e.error));
    if (!db) return std::nullopt;
    // The name is bound to the "?" and not pasted into the SQL, so quotes in it need no escaping.
    Ref<LibmsiQuery> query(libmsi_query_new(
        db.get(), "SELECT `Value` FROM `Property` WHERE `Property` = ?", &e.error));
    if (!query) return std::nullopt;
    Ref<LibmsiRecord> key(libmsi_record_new(1));
    libmsi_record_set_string(key.get(), 1, name.c_str());
    if (!libmsi_query_execute(query.get(), key.get(), &e.error)) return std::nullopt;
    // A null row means that no property has this name. The name is the table's primary key in
    // databases from WriteMsi, so one fetch is enough there.
    Ref<LibmsiRecord> row(libmsi_query_fetch(query.get(), &e.error));
    if (!row) return std::nullopt;
    // The returned string belongs to the caller: it is copied first and then released with g_free,
    // which accepts null. A null value in an existing row comes back as "", not as none.
    gchar* value = libmsi_record_get_string(row.get(), 1);
    std::string out = value ? value : "";
    g_free(value);
    return out;
}

}  // namespace corvinst::test
