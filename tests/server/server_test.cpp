// The server store: connection texts, the session's failures in words, COPY, and setting up a
// store with `tolma-cli server einrichten`, against a cluster of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "cli/cli.h"
#include "model/schema.h"
#include "pg_cluster.h"
#include "store/connection.h"
#include "store/german_text.h"
#include "store/server_address.h"
#include "store/server_session.h"
#include "store/server_text.h"
#include "text/text.h"

namespace tolma {
namespace {

using store::DaoError;
using store::ServerSession;
using testing::PgCluster;

struct CliResult {
    int code;
    std::string out, err;
};

CliResult runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

// The error a connect or statement raises; fails the test when there is none.
DaoError errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DaoError& e) {
        return e;
    }
    ADD_FAILURE() << "kein Fehler";
    return DaoError("", 0, "");
}

std::string cell(ServerSession& s, const std::string& sql) {
    return s.query(sql).rows.at(0).at(0).value_or("NULL");
}

TEST(ConnectionText, ServerTextsAreToldFromFilePaths) {
    for (const char* text :
         {"postgresql://rechner/gewerbe", "postgres://rechner/gewerbe", "service=gewerbe",
          "host=/tmp/x dbname=y", "dbname=gewerbe", "postgresql:///gewerbe?host=/run/pg"})
        EXPECT_TRUE(store::isServerText(text)) << text;
    for (const char* path :
         {"C:\\Daten\\tl_4x_b.mdb", "\\\\server\\freigabe\\tl_4x_b.mdb", "DB/tl_4x_b.mdb",
          "tl_4x_b.mdb", "/home/amt/tl_4x_b.mdb", "/srv/host=1/tl_4x_b.mdb", "postgresql.mdb",
          "D:\\a=b\\tl_4x_b.mdb", ""})
        EXPECT_FALSE(store::isServerText(path)) << path;
}

TEST(ConnectionText, DescriptionNamesTheServerButNeverThePassword) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"postgresql://benutzer:Geheim7@rechner:5432/datenbank", "benutzer@rechner:5432/datenbank"},
        {"postgres://rechner/gewerbe", "rechner/gewerbe"},
        {"service=gewerbe", "Dienst gewerbe"},
        {"host=/run/pg port=5433 dbname=gewerbe password=Geheim7", "/run/pg:5433/gewerbe"},
        {"postgresql:///gewerbe?host=/run/pg&password=Geheim7", "/run/pg/gewerbe"},
        {"postgresql://u:Geheim7@/gewerbe", "u@lokal/gewerbe"},
    };
    for (const auto& c : cases) EXPECT_EQ(store::describeServer(c.text), c.shown) << c.text;
    // A text libpq cannot read is shown as such, and its password still not.
    const std::string broken = "postgresql://u:Geheim7@rechner/db?unbekannt=1%ZZ";
    EXPECT_EQ(store::describeServer(broken).find("Geheim7"), std::string::npos);
    const auto e = errorOf([&] { ServerSession::connect(broken); });
    EXPECT_EQ(e.description().find("Geheim7"), std::string::npos) << e.description();
}

TEST(ServerSessionFailure, EachCauseIsNamedInGerman) {
    auto& cluster = PgCluster::get();
    auto e = errorOf([] { ServerSession::connect("postgresql:///x?host=/nonexistent/tolma"); });
    EXPECT_EQ(e.number(), store::err::kServerUnreachable);
    EXPECT_EQ(
        e.description().rfind("Der Datenbankserver ist nicht erreichbar: /nonexistent/tolma/x", 0),
        0u)
        << e.description();

    e = errorOf([&] { ServerSession::connect(cluster.connectionText("gibtsnicht")); });
    EXPECT_EQ(e.number(), store::err::kFileNotFound);
    EXPECT_NE(e.description().find("Die Datenbank gibt es auf dem Datenbankserver nicht"),
              std::string::npos);
    EXPECT_NE(e.description().find("/gibtsnicht"), std::string::npos) << e.description();

    auto session = ServerSession::connect(cluster.createDatabase("nicht_eingerichtet"));
    e = errorOf([&] { session->query("SELECT * FROM betrieb"); });
    EXPECT_EQ(e.number(), store::err::kTableNotFound);
    EXPECT_NE(e.description().find("ist nicht eingerichtet"), std::string::npos) << e.description();
    EXPECT_TRUE(store::err::isStoreFault(e.number()));
}

TEST(ServerSessionFailure, PasswordMissingOrWrongWithoutShowingIt) {
    auto& cluster = PgCluster::get();
    const std::string db = cluster.createDatabase("kennwort");
    ServerSession::connect(db)->execute("CREATE ROLE kassenwart LOGIN PASSWORD 'Richtig-42'");
    {
        // The password rule for this login only, ahead of the cluster's trust for everyone.
        const auto hba = cluster.dataDir() / "pg_hba.conf";
        std::stringstream rest;
        rest << std::ifstream(hba).rdbuf();
        std::ofstream(hba) << "local all kassenwart scram-sha-256\n" << rest.str();
        ServerSession::connect(db)->query("SELECT pg_reload_conf()");
    }
    const std::string text = cluster.connectionText("kennwort", "kassenwart");
    auto e = errorOf([&] { ServerSession::connect(text); });
    EXPECT_TRUE(store::needsPassword(e)) << e.description();
    EXPECT_NE(e.description().find("verlangt ein Kennwort"), std::string::npos);

    e = errorOf([&] { ServerSession::connect(text, "Falsch-17"); });
    EXPECT_EQ(e.number(), store::err::kLoginRefused) << e.description();
    EXPECT_FALSE(store::needsPassword(e));
    EXPECT_EQ(e.description().find("Falsch-17"), std::string::npos) << e.description();

    const std::string inText = cluster.connectionText("kennwort", "kassenwart", "Falsch-17");
    e = errorOf([&] { ServerSession::connect(inText); });
    EXPECT_EQ(e.number(), store::err::kLoginRefused) << e.description();
    EXPECT_EQ(e.description().find("Falsch-17"), std::string::npos) << e.description();

    EXPECT_EQ(cell(*ServerSession::connect(text, "Richtig-42"), "SELECT current_user"),
              "kassenwart");
}

TEST(ServerSessionWriting, CopyKeepsEveryCharacterAndTransactionsHold) {
    auto session = ServerSession::connect(PgCluster::get().createDatabase("kopieren"));
    session->execute("CREATE TABLE \"text-probe\" (nr integer, \"wert-a\" text, \"wert-b\" text)");
    const std::vector<store::ServerRow> rows = {
        {"1", "A\tB", "Zeile 1\nZeile 2\r"},
        {"2", "C:\\Pfad\\N", std::nullopt},
        {"3", "\\N", "Grüße aus Öhringen, ÄÖÜß"},
        {"4", "", "ende\\"},
    };
    EXPECT_EQ(session->copyIn("text-probe", {"nr", "wert-a", "wert-b"}, rows), 4);
    const auto back =
        session->query("SELECT nr, \"wert-a\", \"wert-b\" FROM \"text-probe\" ORDER BY nr");
    EXPECT_EQ(back.columns, (std::vector<std::string>{"nr", "wert-a", "wert-b"}));
    EXPECT_EQ(back.rows, rows);

    session->begin();
    EXPECT_EQ(session->execute("DELETE FROM \"text-probe\" WHERE nr > $1", {"1"}), 3);
    session->rollback();
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM \"text-probe\""), "4");

    // A statement that fails inside a transaction takes it down: the commit must not pass.
    session->begin();
    session->execute("INSERT INTO \"text-probe\" (nr) VALUES ($1)", {"5"});
    EXPECT_THROW(session->execute("INSERT INTO \"text-probe\" (nr) VALUES ('keine Zahl')"),
                 DaoError);
    EXPECT_THROW(session->commit(), DaoError);
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM \"text-probe\""), "4");

    EXPECT_THROW(session->copyIn("text-probe", {"nr"}, {{"keine Zahl"}}), DaoError);
    EXPECT_EQ(session->execute("INSERT INTO \"text-probe\" (nr) VALUES (6)"), 1);
}

// Rows gathered for COPY are in the table for every statement that names it, never written
// twice, and gone with a savepoint or transaction that is taken back.
TEST(ServerSessionWriting, GatheredRowsAreThereWhenAStatementNeedsThem) {
    auto session = ServerSession::connect(PgCluster::get().createDatabase("sammeln"));
    session->execute("CREATE TABLE a (nr integer, name text)");
    session->execute("CREATE TABLE b (nr integer)");
    session->execute("CREATE TABLE a_b (nr integer)");
    const std::string columns = "\"nr\", \"name\"";
    session->begin();
    session->queueCopy("\"a\"", columns, {"1", "Grüße\taus"});
    session->queueCopy("\"a\"", columns, {"2", std::nullopt});
    // Another table, and one whose name only begins the same, need nothing of them.
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM b"), "0");
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM a_b"), "0");
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM \"a\" WHERE name IS NULL"), "1");
    EXPECT_EQ(cell(*session, "SELECT name FROM a WHERE nr = 1"), "Grüße\taus");
    // Taken back with the savepoint, though the statement names no table.
    session->execute("SAVEPOINT s");
    session->queueCopy("\"a\"", columns, {"3", "x"});
    session->execute("ROLLBACK TO s");
    session->queueCopy("\"a\"", columns, {"4", "y"});
    session->commit();
    EXPECT_EQ(cell(*session, "SELECT string_agg(nr::text, ',' ORDER BY nr) FROM a"), "1,2,4");
    // A failing row is raised by the next statement that needs the table.
    session->begin();
    session->queueCopy("\"a\"", columns, {"keine Zahl", "z"});
    EXPECT_THROW(cell(*session, "SELECT count(*) FROM a"), DaoError);
    session->rollback();
    session->begin();
    session->queueCopy("\"a\"", columns, {"5", "z"});
    session->rollback();
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM a"), "3");
    // A trigger writes where the statement that reads does not name the gathered rows' table:
    // once one was made, every statement has all of them written first.
    session->execute("CREATE TABLE protokoll (nr integer)");
    session->begin();
    session->execute(
        "CREATE FUNCTION pg_temp.merken() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN INSERT "
        "INTO protokoll VALUES (NEW.nr); RETURN NEW; END $f$");
    session->execute(
        "CREATE TRIGGER merken AFTER INSERT ON a FOR EACH ROW EXECUTE FUNCTION pg_temp.merken()");
    session->queueCopy("\"a\"", columns, {"6", "w"});
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM protokoll"), "1");
    session->rollback();
}

// Rows and statements sent without waiting are written behind, in the order they were sent,
// while the caller goes on; the next statement that waits finds them done, or raises the first
// failure among them, and the transaction is then lost as a whole.
TEST(ServerSessionWriting, WorkSentAheadIsDoneInOrderAndItsFailureRaisedLater) {
    auto session = ServerSession::connect(PgCluster::get().createDatabase("voraus"));
    session->execute("CREATE TABLE a (nr integer, name text)");
    const std::string columns = "\"nr\", \"name\"";
    const std::string filler(200, 'x');
    const auto& remove = session->prepared("DELETE FROM a WHERE nr = $1", {});
    const auto& rename = session->prepared("UPDATE a SET name = $2 WHERE nr = $1", {});
    session->begin();
    // Thousands of rows: pieces of them go to the server while more are gathered.
    for (int nr = 1; nr <= 5000; ++nr) {
        session->queueCopy("\"a\"", columns, {std::to_string(nr), filler});
        if (nr % 1000 == 0) {
            const std::string gone = std::to_string(nr - 1);
            session->sendPrepared(remove, {gone.c_str()});
            const std::string named = std::to_string(nr);
            session->sendPrepared(rename, {named.c_str(), "benannt"});
        }
    }
    session->commit();
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM a"), "4995");
    EXPECT_EQ(cell(*session,
                   "SELECT string_agg(nr::text, ',' ORDER BY nr) FROM a WHERE name = "
                   "'benannt'"),
              "1000,2000,3000,4000,5000");
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM a WHERE nr IN (999, 1999, 4999)"), "0");

    session->begin();
    session->queueCopy("\"a\"", columns, {"6000", "y"});
    session->sendPrepared(remove, {"keine Zahl"});
    session->sendPrepared(rename, {"1000", "nicht mehr"});
    EXPECT_THROW(cell(*session, "SELECT count(*) FROM a"), DaoError);
    session->rollback();
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM a"), "4995");
    EXPECT_EQ(cell(*session, "SELECT name FROM a WHERE nr = 1000"), "benannt");

    // A batch whose statement failed, sent ahead or caught by its caller, is not taken for
    // committed: the server answers its COMMIT with ROLLBACK.
    const std::string text = PgCluster::get().createDatabase("voraus_stapel");
    auto c = store::Connection::open(text, store::Connection::Kind::Shared);
    c->execute("CREATE TABLE b (nr integer)");
    c->beginBatch();
    c->execute("INSERT INTO b VALUES (1)");
    EXPECT_THROW(c->execute("INSERT INTO b VALUES ('keine Zahl')"), DaoError);
    EXPECT_THROW(c->commitBatch(), DaoError);
    EXPECT_FALSE(c->inTransaction());
    c->beginBatch();
    auto& put = c->cached("DELETE FROM b WHERE nr = ?1");
    put.bind(1, store::Variant(std::string("keine Zahl")));
    put.send();
    EXPECT_TRUE(c->inTransaction());
    EXPECT_THROW(c->commitBatch(), DaoError);
    c->execute("INSERT INTO b VALUES (2)");
    EXPECT_EQ(c->execute("DELETE FROM b"), 1);
}

// A commit sent behind: the next transaction begins behind it, the commit's failure is its
// own (raised where it is awaited, even after another use raised it), and a query sent behind
// hands its rows over once its job is done.
TEST(ServerSessionWriting, ACommitSentBehindIsAwaitedAndItsFailureIsItsOwn) {
    auto session = ServerSession::connect(PgCluster::get().createDatabase("hinten"));
    session->execute("CREATE TABLE a (nr integer)");
    // Refuses 13, at the commit only.
    session->execute(
        "CREATE FUNCTION ohne13() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF NEW.nr = 13 "
        "THEN RAISE EXCEPTION 'die Dreizehn nicht'; END IF; RETURN NULL; END$$");
    session->execute(
        "CREATE CONSTRAINT TRIGGER ohne13 AFTER INSERT ON a DEFERRABLE INITIALLY DEFERRED FOR "
        "EACH ROW EXECUTE FUNCTION ohne13()");
    const auto& put = session->prepared("INSERT INTO a VALUES ($1)", {});

    session->begin();
    session->queueCopy("\"a\"", "\"nr\"", {"1"});
    const size_t kept = session->commitBehind();
    session->begin();
    session->sendPrepared(put, {"keine Zahl"});
    EXPECT_NO_THROW(session->awaitCommit(kept));
    EXPECT_THROW(cell(*session, "SELECT count(*) FROM a"), DaoError);
    session->rollback();
    EXPECT_EQ(cell(*session, "SELECT count(*) FROM a"), "1");

    session->begin();
    session->sendPrepared(put, {"2"});
    session->queueCopy("\"a\"", "\"nr\"", {"13"});
    const size_t refused = session->commitBehind();
    std::vector<std::string> seen;
    const size_t asked = session->queryBehind(
        "SELECT 7", [&](store::ServerResult&& r) { seen.push_back(*r.rows.at(0).at(0)); });
    EXPECT_THROW(cell(*session, "SELECT 1"), DaoError);
    const DaoError e = errorOf([&] { session->awaitCommit(refused); });
    EXPECT_NE(std::string(e.what()).find("die Dreizehn nicht"), std::string::npos) << e.what();
    session->awaitJob(asked);
    EXPECT_TRUE(seen.empty());  // skipped: nothing after a failure is tried
    EXPECT_FALSE(session->inTransaction());
    EXPECT_EQ(cell(*session, "SELECT string_agg(nr::text, ',') FROM a"), "1");

    const size_t again = session->queryBehind(
        "SELECT 8", [&](store::ServerResult&& r) { seen.push_back(*r.rows.at(0).at(0)); });
    session->awaitJob(again);
    EXPECT_EQ(seen, std::vector<std::string>{"8"});
}

// What a set-up leaves in the catalog: columns, indexes, the function, roles and rights.
std::string catalogOf(ServerSession& s) {
    std::string out;
    for (const char* sql :
         {"SELECT table_name || '.' || column_name || ' ' || data_type || coalesce('(' || "
          "character_maximum_length || ')', '') || ' ' || is_identity FROM "
          "information_schema.columns WHERE table_schema = 'public' ORDER BY table_name, "
          "ordinal_position",
          "SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY indexname",
          "SELECT relname || ' ' || coalesce(relacl::text, '') FROM pg_class WHERE relnamespace "
          "= 'public'::regnamespace ORDER BY relname",
          "SELECT proname || ' ' || provolatile::text || ' ' || prosrc FROM pg_proc WHERE proname "
          "= "
          "'tolma_fold'",
          "SELECT rolname || ' ' || rolcanlogin FROM pg_roles WHERE rolname LIKE 'tolma%' "
          "ORDER BY 1"})
        for (const auto& row : s.query(sql).rows) out += row.at(0).value_or("NULL") + "\n";
    return out;
}

TEST(ServerSetUp, EinrichtenMakesEveryTableOnceAndTheRolesHoldTheirRights) {
    auto& cluster = PgCluster::get();
    const std::string text = cluster.createDatabase("einrichten");
    auto first = runCli({"server", "einrichten", text});
    ASSERT_EQ(first.code, 0) << first.err;
    auto admin = ServerSession::connect(text);
    // The data tables and the program's own, the clerks' logins being unable to make these.
    EXPECT_NE(first.out.find("Tabellen angelegt: " +
                             cell(*admin,
                                  "SELECT count(*) FROM pg_tables WHERE schemaname = "
                                  "'public'")),
              std::string::npos)
        << first.out;
    for (const char* own : {"tolma_import_lauf", "tolma_protokoll", "tolma_suchtreffer"})
        EXPECT_EQ(cell(*admin, std::string("SELECT to_regclass('") + own + "') IS NOT NULL"), "t")
            << own;
    for (const auto& table : model::dataTables()) {
        const auto columns = admin->query(
            "SELECT column_name, character_maximum_length FROM information_schema.columns "
            "WHERE table_name = $1 ORDER BY ordinal_position",
            {table.name});
        ASSERT_EQ(columns.rows.size(), table.fields.size() + 1) << table.name;
        for (size_t i = 0; i < table.fields.size(); ++i) {
            const auto& f = table.fields[i];
            EXPECT_EQ(columns.rows[i][0], f.name);
            if (f.type == model::FieldType::Text) {
                EXPECT_EQ(columns.rows[i][1], std::to_string(f.size)) << f.name;
            }
        }
        EXPECT_EQ(columns.rows.back()[0], "rowid") << table.name;
    }
    EXPECT_EQ(cell(*admin, "SELECT tolma_fold('Straße ÄÖÜ')"), "straße äöü");
    EXPECT_EQ(cell(*admin,
                   "SELECT count(*) FROM pg_roles WHERE rolname IN ('tolma_import', "
                   "'tolma_lesen') AND NOT rolcanlogin"),
              "2");

    const std::string before = catalogOf(*admin);
    auto second = runCli({"server", "einrichten", text});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("schon eingerichtet"), std::string::npos) << second.out;
    EXPECT_EQ(catalogOf(*admin), before);

    admin->execute("CREATE ROLE sachbearbeiter LOGIN IN ROLE tolma_lesen");
    admin->execute("CREATE ROLE importeur LOGIN IN ROLE tolma_import");
    auto reader = ServerSession::connect(cluster.connectionText("einrichten", "sachbearbeiter"));
    EXPECT_EQ(reader->query("SELECT * FROM betrieb").columns.size(),
              model::dataTables()[0].fields.size() + 1);
    const auto refused =
        errorOf([&] { reader->execute("INSERT INTO betrieb (\"betr-nr\") VALUES ('1')"); });
    EXPECT_EQ(refused.number(), store::err::kNoPermission);
    EXPECT_NE(refused.description().find("fehlt das Recht"), std::string::npos)
        << refused.description();
    auto writer = ServerSession::connect(cluster.connectionText("einrichten", "importeur"));
    EXPECT_EQ(writer->copyIn("betrieb", {"betr-nr", "betr-hist-nr"}, {{"1", "1"}, {"2", "1"}}), 2);
    EXPECT_EQ(cell(*reader, "SELECT count(DISTINCT rowid) FROM betrieb"), "2");
}

// A store set up before the records had an index on their row ids gets it from a second set-up,
// which then says it changed something.
TEST(ServerSetUp, EinrichtenGivesTheRecordsOfAnOlderStoreTheirIndex) {
    const std::string text = PgCluster::get().createDatabase("aeltere");
    ASSERT_EQ(runCli({"server", "einrichten", text}).code, 0);
    auto admin = ServerSession::connect(text);
    const std::string present =
        "SELECT count(*) FROM pg_indexes WHERE tablename LIKE 'tolma_rueck_%' AND indexdef LIKE "
        "'%(rowid)'";
    const std::string records = cell(*admin, present);
    EXPECT_EQ(records, std::to_string(model::dataTables().size()));
    admin->execute("DROP INDEX idx_tolma_rueck_person_rowid");
    const auto again = runCli({"server", "einrichten", text});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out.find("schon eingerichtet"), std::string::npos) << again.out;
    EXPECT_EQ(cell(*admin, present), records);
}

// Equality and order on the server as the embedded store's collation gives them.
TEST(ServerText, FoldAndPrimaryCompareAndSortAsTheEmbeddedStore) {
    const std::string text = PgCluster::get().createDatabase("texte");
    auto s = ServerSession::connect(text);
    for (const auto& sql : store::serverTextFunctionSql()) s->execute(sql);
    std::vector<std::string> words = {
        "Müller", "Muller", "MÜLLER", "mueller", "Mull",   "Straße", "Strasse", "strasse",
        "Stra",   "Äpfel",  "Apfel",  "apfel",   "Zander", "Öl",     "Ol",      "Oliven",
        "àla",    "Ala",    "ÿ",      "y",       "z",      "",       "Bäcker",  "Backer",
        "Bach",   "Éclair", "eclair", "Ærø",     "Aero",   "×",      "10",      "9"};
    s->execute("CREATE TABLE w (t text)");
    std::vector<store::ServerRow> rows;
    for (const auto& w : words) rows.push_back({w});
    s->copyIn("w", {"t"}, rows);
    std::vector<std::string> expected = words;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return store::german::compare(a, b) < 0; });
    const auto sorted = s->query(
        "SELECT t FROM w ORDER BY tolma_primary(t) COLLATE \"C\", tolma_fold(t) COLLATE \"C\"");
    ASSERT_EQ(sorted.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Texts equal to the collation may come in either order.
        EXPECT_EQ(store::german::compare(*sorted.rows[i][0], expected[i]), 0)
            << i << ": " << *sorted.rows[i][0] << " / " << expected[i];
    }
    for (const auto& a : words)
        for (const auto& b : words) {
            const auto same =
                s->query("SELECT tolma_fold($1) = tolma_fold($2)", {a, b}).rows.at(0).at(0);
            EXPECT_EQ(*same == "t", store::german::compare(a, b) == 0) << a << " / " << b;
        }
}

// The server's folded and primary forms letter by letter as the program's own: every code
// point of the first pages of Unicode and a few that some locales fold, alone, among ASCII
// letters and beside a Latin-1 capital, so that each way through the functions is taken.
TEST(ServerText, FoldAndPrimaryGiveTheProgramsOwnFormsOfEveryLetter) {
    const std::string text = PgCluster::get().createDatabase("buchstaben");
    auto s = ServerSession::connect(text);
    for (const auto& sql : store::serverTextFunctionSql()) s->execute(sql);
    std::vector<char32_t> letters;
    for (char32_t c = 1; c < 0x250; ++c) letters.push_back(c);
    for (char32_t c : {0x130, 0x131, 0x1E9E, 0x2126, 0x212A, 0x0391, 0x0410}) letters.push_back(c);
    std::vector<std::string> texts;
    for (char32_t c : letters) {
        std::string one;
        text::appendUtf8(one, c);
        texts.push_back(one);
        texts.push_back("aB" + one + "Zy");
        texts.push_back("Ö" + one + "ß");
    }
    s->execute("CREATE TABLE w (n integer, t text)");
    std::vector<store::ServerRow> rows;
    for (size_t i = 0; i < texts.size(); ++i) rows.push_back({std::to_string(i), texts[i]});
    s->copyIn("w", {"n", "t"}, rows);
    const auto got = s->query("SELECT tolma_fold(t), tolma_primary(t) FROM w ORDER BY n");
    ASSERT_EQ(got.rows.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string primary;
        for (char32_t c : store::german::primary(texts[i])) text::appendUtf8(primary, c);
        EXPECT_EQ(got.rows[i][0], text::lower(texts[i])) << texts[i];
        EXPECT_EQ(got.rows[i][1], primary) << texts[i];
    }
    const auto nulls = s->query(
        "SELECT tolma_fold(NULL) IS NULL AND tolma_primary(NULL) IS NULL AND tolma_like(NULL, "
        "'a') IS NULL AND tolma_like('a', NULL) IS NULL");
    EXPECT_EQ(nulls.rows.at(0).at(0), "t");
}

TEST(ServerSetUp, EinrichtenRefusesWrongCallsAndTellsFailures) {
    auto& cluster = PgCluster::get();
    EXPECT_EQ(runCli({"server"}).code, cli::kExitUsage);
    EXPECT_EQ(runCli({"server", "einrichten"}).code, cli::kExitUsage);
    EXPECT_EQ(runCli({"server", "einrichten", "DB/tl_4x_b.mdb"}).code, cli::kExitUsage);

    const std::string home =
        (std::filesystem::temp_directory_path() / ("tolma-server-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(std::filesystem::path(home) / "Log");
    auto r =
        runCli({"--home", home, "server", "einrichten", "postgresql:///x?host=/nonexistent/tolma"});
    EXPECT_EQ(r.code, cli::kExitFailed);
    EXPECT_EQ(r.err.rfind("Datenbankserver: Der Datenbankserver ist nicht erreichbar", 0), 0u)
        << r.err;
    std::stringstream log;
    log << std::ifstream(std::filesystem::path(home) / "Log" / "ERROR.LOG").rdbuf();
    EXPECT_NE(log.str().find("nicht erreichbar"), std::string::npos) << log.str();
    std::filesystem::remove_all(home);

    // A login without the right to create anything: nothing is left behind.
    const std::string db = cluster.createDatabase("ohne_rechte");
    ServerSession::connect(db)->execute("CREATE ROLE gast LOGIN");
    r = runCli({"server", "einrichten", cluster.connectionText("ohne_rechte", "gast")});
    EXPECT_EQ(r.code, cli::kExitFailed);
    EXPECT_NE(r.err.find("fehlt das Recht"), std::string::npos) << r.err;
    EXPECT_EQ(cell(*ServerSession::connect(db),
                   "SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace"),
              "0");
}

}  // namespace
}  // namespace tolma
