// A store on the server is used by the same commands as a store file, and gives the same
// answers: moved there and back with `kopieren`, exported, evaluated, queried and printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "browse/list_form.h"
#include "cli/cli.h"
#include "cli/options.h"
#include "cli/session.h"
#include "home_cli.h"
#include "options/options_form.h"
#include "pg_cluster.h"
#include "store/server_session.h"
#include "tml_generator.h"

namespace tolma {
namespace {

using testing::PgCluster;

using testing::cli;

// The newest transfer file in the home's export directory, without its time of creation.
std::string exported(const std::string& home) {
    std::filesystem::path newest;
    for (const auto& e : std::filesystem::directory_iterator(home + "/Dat"))
        if (newest.empty() || e.last_write_time() > std::filesystem::last_write_time(newest))
            newest = e.path();
    std::ifstream in(newest, std::ios::binary);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("<erstellzeit>") == std::string::npos) out += line + "\n";
    std::filesystem::remove(newest);
    return out;
}

// Every transfer file of the export directory, in the order of their names (a key's first),
// each without its time of creation.
std::string exportedAll(const std::string& home) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(home + "/Dat")) files.push_back(e);
    std::sort(files.begin(), files.end());
    std::string out;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            if (line.find("<erstellzeit>") == std::string::npos) out += line + "\n";
        in.close();
        std::filesystem::remove(f);
    }
    return out;
}

// Where two exports part: the first line that differs, empty where none does. Exports of many
// businesses are too long for a message of their whole difference.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream left(a), right(b);
    std::string l, r;
    for (int line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(left, l));
        const bool moreRight = static_cast<bool>(std::getline(right, r));
        if (!moreLeft && !moreRight) return {};
        if (moreLeft != moreRight || l != r)
            return "line " + std::to_string(line) + ": '" + l + "' / '" + r + "'";
    }
}

struct Readings {
    std::string exportFile, evaluation, byName, persons, searches, runs;
};

Readings readAll(const std::string& home) {
    Readings r;
    EXPECT_EQ(cli(home, {"export"}).code, 0);
    r.exportFile = exported(home);
    r.evaluation =
        cli(home, {"auswertung", "--von", "2000-01", "--bis", "2026-12", "--gruppe", "gemeinde"})
            .out;
    // German order: umlauts with their letters, case ignored.
    r.byName = cli(home, {"sql",
                          "SELECT [betr-nr], [b-eintr-name] FROM betrieb WHERE "
                          "[b-eintr-name] LIKE '*e*' ORDER BY [b-eintr-name], [betr-nr]"})
                   .out;
    r.persons = cli(home, {"sql",
                           "SELECT p.[fam-name], Count(*) AS Anzahl FROM person AS p "
                           "INNER JOIN beziehung_betrieb_person AS b ON p.[pers-nr] = "
                           "b.[pers-nr] GROUP BY p.[fam-name] ORDER BY p.[fam-name]"})
                    .out;
    // By spelling, by folded spelling, by sound, and the last word as a beginning.
    for (const char* query : {"petersen", "Baeckerei", "Husum Peter", "Mejer", "bäck"})
        r.searches += cli(home, {"search", query}).out;
    r.runs = cli(home, {"imports"}).out;
    return r;
}

class ServerStore : public ::testing::Test {
  protected:
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tolma-server-store-" + std::to_string(::getpid()));
    const std::string home = (dir / "home").string();
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(ServerStore, AStoreMovedToTheServerAndBackReadsTheSameEverywhere) {
    ASSERT_EQ(cli(home, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).code, 0);
    const Readings fromFile = readAll(home);
    ASSERT_FALSE(fromFile.exportFile.empty());
    ASSERT_NE(fromFile.byName.find("\n"), std::string::npos);

    const std::string server = PgCluster::get().createDatabase("tolma_umzug");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    const auto copied = cli(home, {"kopieren", "--nach", server});
    ASSERT_EQ(copied.code, 0) << copied.err;
    EXPECT_NE(copied.out.find("  betrieb\t52\n"), std::string::npos) << copied.out;
    EXPECT_EQ(copied.out.find("Nicht kopiert"), std::string::npos) << copied.out;
    // A target that holds data is refused, and stays as it was.
    const auto again = cli(home, {"kopieren", "--nach", server});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("enthält bereits Daten"), std::string::npos) << again.err;

    const auto switched = cli(home, {"options", "--db-betriebsbezogen", server});
    ASSERT_EQ(switched.code, 0) << switched.err;
    EXPECT_NE(switched.out.find("Datenbank: " + server + "\n"), std::string::npos);
    const Readings fromServer = readAll(home);
    EXPECT_EQ(fromServer.exportFile, fromFile.exportFile);
    EXPECT_EQ(fromServer.evaluation, fromFile.evaluation);
    EXPECT_EQ(fromServer.byName, fromFile.byName);
    EXPECT_EQ(fromServer.persons, fromFile.persons);
    EXPECT_EQ(fromServer.searches, fromFile.searches);
    EXPECT_EQ(fromServer.runs, fromFile.runs);
    EXPECT_EQ(cli(home, {"print", "list", "betriebe", "--pdf", (dir / "b.pdf").string()}).code, 0);
    EXPECT_EQ(cli(home, {"print", "list", "personen", "--pdf", (dir / "p.pdf").string()}).code, 0);

    // And back into a new file, which reads as the first.
    std::filesystem::create_directories(dir / "zurueck");
    const std::string back = (dir / "zurueck" / "tl_4x_b.mdb").string();
    const auto returned = cli(home, {"kopieren", "--nach", back});
    ASSERT_EQ(returned.code, 0) << returned.err;
    ASSERT_EQ(cli(home, {"options", "--db-betriebsbezogen", back}).code, 0);
    const Readings inNewFile = readAll(home);
    EXPECT_EQ(inNewFile.exportFile, fromFile.exportFile);
    EXPECT_EQ(inNewFile.searches, fromFile.searches);
    // The run came along with what it needs to be taken back.
    EXPECT_EQ(cli(home, {"undo"}).code, 0);
    EXPECT_EQ(cli(home, {"sql", "SELECT Count(*) AS n FROM betrieb"}).out, "n\n0\n");
}

// Where typing in each list puts the current row: the row's number, its name and its place
// among the rows, after each text typed.
std::string typedInLists(const std::string& home) {
    cli::Options options;
    options.home = home;
    std::ostringstream out, err;
    cli::Session session(options, out);
    EXPECT_TRUE(session.startWithDataStore(err)) << err.str();
    std::string said;
    for (const bool persons : {false, true}) {
        browse::ListForm list(persons);
        EXPECT_TRUE(persons ? browse::menue_suchen_person(session.g, list)
                            : browse::menue_suchen_betrieb(session.g, list));
        // Names, and the business numbers, which hold no letters.
        const std::vector<std::pair<int, const char*>> typing = {
            {persons ? 2 : 3, "b"},  {persons ? 2 : 3, "BÄ"},    {persons ? 2 : 3, "bäcK"},
            {persons ? 2 : 3, "bo"}, {persons ? 2 : 3, "BOY"},   {persons ? 2 : 3, "ma"},
            {persons ? 2 : 3, "m"},  {persons ? 2 : 3, "MALER"}, {persons ? 2 : 3, "pe"},
            {persons ? 2 : 3, "f"},  {persons ? 2 : 3, "fisch"}, {persons ? 2 : 3, "zz"},
            {persons ? 2 : 3, ""},   {persons ? 2 : 1, "0105"},  {persons ? 2 : 1, "010540002"},
            {persons ? 2 : 1, "9"},  {persons ? 2 : 1, ""}};
        for (const auto& [box, typed] : typing) {
            list.Text1[static_cast<size_t>(box)] = typed;
            browse::Text1_Change(session.g, list, box);
            auto& rs = list.data.Recordset();
            said += std::string(typed) + " -> " + (rs.NoMatch() ? "keiner " : "") +
                    std::to_string(rs.AbsolutePosition()) + " " +
                    list.data.fieldText(persons ? "fam-name" : "b-eintr-name") + "\n";
        }
    }
    return said;
}

TEST_F(ServerStore, TypingInTheListsFindsTheSameRowAsInAFile) {
    const std::string fileHome = (dir / "datei").string();
    ASSERT_EQ(cli(fileHome, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).code, 0);
    const std::string inFile = typedInLists(fileHome);
    ASSERT_NE(inFile.find("fisch -> 10 Fischhandel"), std::string::npos) << inFile;

    const std::string server = PgCluster::get().createDatabase("tolma_tippen");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    ASSERT_EQ(cli(home, {"options", "--db-betriebsbezogen", server}).code, 0);
    ASSERT_EQ(cli(home, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).code, 0);
    EXPECT_EQ(typedInLists(home), inFile);
}

// Data by state in a store on the server: the file's kind switches the program over to it in
// the middle of reading in, and what is read reads as from a file.
TEST_F(ServerStore, DataByStateGoesToItsServerStoreAsToAFile) {
    std::ifstream in(TOLMA_SOURCE_DIR "/data/beispiel.tml", std::ios::binary);
    std::string tml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string kind = "<struktur>BETRIEBSBEZOGEN</struktur>";
    ASSERT_NE(tml.find(kind), std::string::npos);
    tml.replace(tml.find(kind), kind.size(), "<struktur>MELDUNGSBEZOGEN</struktur>");
    const std::string byState = (dir / "meldungen.tml").string();
    std::ofstream(byState, std::ios::binary) << tml;

    const std::string fileHome = (dir / "datei").string();
    ASSERT_EQ(cli(fileHome, {"import", byState}).code, 0);
    const Readings inFile = readAll(fileHome);

    const std::string server = PgCluster::get().createDatabase("tolma_meldungen");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    ASSERT_EQ(cli(home, {"options", "--db-meldungsbezogen", server}).code, 0);
    const auto read = cli(home, {"import", byState});
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_NE(cli(home, {"options"}).out.find("Datenbank: " + server + "\n"), std::string::npos);
    const Readings onServer = readAll(home);
    EXPECT_EQ(onServer.exportFile, inFile.exportFile);
    EXPECT_EQ(onServer.evaluation, inFile.evaluation);
    EXPECT_EQ(onServer.searches, inFile.searches);
}

// The server's export reads the rows of a block of businesses at once, the next block while it
// writes one: states of a business and persons of several businesses on either side of a
// block's end, persons stored more than once, processing states still to be set, and the
// scattered businesses of one key come out as from the file.
TEST_F(ServerStore, AnExportOfManyBusinessesWritesAsFromAFile) {
    const std::string generated = (dir / "viele.tml").string();
    {
        std::ofstream out(generated, std::ios::binary);
        bench::GeneratorOptions options;
        options.businesses = 1100;
        options.historyStates = 2;
        bench::writeTransferFile(out, options);
    }
    ASSERT_EQ(cli(home, {"import", generated}).code, 0);
    // A person stored more than once is written once for each of its rows, each time as the
    // first of them by its kind, descending in German order ("NP" the generated one's).
    for (const char* row :
         {"'000000000003', '0', 'Nullname'", "'000000000003', 'ZZ', 'Zweitname'",
          "'000000001500', 'Ñz', 'Drittname'", "'000000001500', 'Na', 'Viertname'"})
        ASSERT_EQ(cli(home, {"sql", std::string("INSERT INTO person ([pers-nr], [p-art], "
                                                "[fam-name]) VALUES (") +
                                        row + ")"})
                      .code,
                  0);
    const std::string server = PgCluster::get().createDatabase("tolma_bloecke");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    ASSERT_EQ(cli(home, {"kopieren", "--nach", server}).code, 0);
    ASSERT_EQ(cli(home, {"export"}).code, 0);
    const std::string fromFile = exported(home);
    for (const char* name : {"Zweitname", "Drittname"})
        EXPECT_NE(fromFile.find(std::string("<fam-name>") + name + "</fam-name>"),
                  std::string::npos)
            << name;
    ASSERT_EQ(cli(home, {"export", "--by-key"}).code, 0);
    const std::string byKeyFromFile = exportedAll(home);
    ASSERT_NE(byKeyFromFile.find("</gewerbedatei>"), std::string::npos);
    ASSERT_EQ(cli(home, {"options", "--db-betriebsbezogen", server}).code, 0);
    ASSERT_EQ(cli(home, {"export"}).code, 0);
    EXPECT_EQ(firstDifference(exported(home), fromFile), "");
    ASSERT_EQ(cli(home, {"export", "--by-key"}).code, 0);
    EXPECT_EQ(firstDifference(exportedAll(home), byKeyFromFile), "");
}

// Persons met again in the same block, with permits and craft cards by business, replaced on
// the server before their rows were ever written there; the same file again, left as it
// stands; a tenth of it changed, and that taken back.
TEST_F(ServerStore, AGeneratedFileImportedOnTheServerStoresWhatAFileStores) {
    auto generate = [&](const std::string& name, long changedEvery) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        bench::GeneratorOptions options;
        options.businesses = 1500;
        options.changedEvery = changedEvery;
        bench::writeTransferFile(out, options);
        return path;
    };
    const std::string base = generate("personen.tml", 0);
    const std::string changed = generate("geaendert.tml", 10);
    const std::string fileHome = (dir / "datei").string();
    const std::string server = PgCluster::get().createDatabase("tolma_personen");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    ASSERT_EQ(cli(home, {"options", "--db-betriebsbezogen", server}).code, 0);
    const char* persons =
        "SELECT p.[pers-nr], p.[fam-name], (SELECT Count(*) FROM person_erlaubnis AS e WHERE "
        "e.[pers-nr] = p.[pers-nr]) AS e, (SELECT Count(*) FROM person_handwerkskarte AS h "
        "WHERE h.[pers-nr] = p.[pers-nr]) AS h, (SELECT Count(*) FROM person_staatsang AS s "
        "WHERE s.[pers-nr] = p.[pers-nr]) AS s FROM person AS p ORDER BY p.[pers-nr]";
    const char* businesses =
        "SELECT b.[betr-nr], b.[b-eintr-name], a.[b-strasse], a.[b-ort] FROM betrieb AS b INNER "
        "JOIN betrieb_adresse AS a ON a.[betr-nr] = b.[betr-nr] ORDER BY b.[betr-nr], a.[b-ort]";
    auto same = [&](const std::string& when) {
        const std::string listed = cli(home, {"sql", persons}).out;
        EXPECT_EQ(listed, cli(fileHome, {"sql", persons}).out) << when;
        EXPECT_GT(std::count(listed.begin(), listed.end(), '\n'), 1000) << when;
        EXPECT_EQ(firstDifference(cli(home, {"sql", businesses}).out,
                                  cli(fileHome, {"sql", businesses}).out),
                  "")
            << when;
    };
    for (const std::string& file : {base, base, changed}) {
        const auto inFile = cli(fileHome, {"import", file});
        const auto onServer = cli(home, {"import", file});
        ASSERT_EQ(onServer.code, 0) << onServer.err;
        EXPECT_EQ(onServer.out, inFile.out);
        same(file);
    }
    ASSERT_EQ(cli(fileHome, {"undo"}).code, 0);
    ASSERT_EQ(cli(home, {"undo"}).code, 0);
    same("undo");
    ASSERT_EQ(cli(fileHome, {"export"}).code, 0);
    const std::string fromFile = exported(fileHome);
    ASSERT_EQ(cli(home, {"export"}).code, 0);
    EXPECT_EQ(firstDifference(exported(home), fromFile), "");
}

TEST_F(ServerStore, ImportsOnTheServerAreRecordedAndTakenBackAsInAFile) {
    const std::string fileHome = (dir / "datei").string();
    ASSERT_EQ(cli(fileHome, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).code, 0);
    const Readings fromFile = readAll(fileHome);
    const auto checkInFile =
        cli(fileHome, {"import", "--check", TOLMA_SOURCE_DIR "/data/beispiel.tml"});

    const std::string server = PgCluster::get().createDatabase("tolma_import");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    ASSERT_EQ(cli(home, {"options", "--db-betriebsbezogen", server}).code, 0);
    const auto first = cli(home, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("neu: 52, ersetzt: 0"), std::string::npos) << first.out;
    EXPECT_EQ(readAll(home).exportFile, fromFile.exportFile);
    // Checking the file against the store that holds it reports the same, and records no run.
    const auto check = cli(home, {"import", "--check", TOLMA_SOURCE_DIR "/data/beispiel.tml"});
    EXPECT_EQ(check.out, checkInFile.out);
    // The export before marked the businesses as exported: the file's states differ in that.
    EXPECT_NE(check.out.find("mit anderen Daten: 20"), std::string::npos) << check.out;
    EXPECT_EQ(cli(home, {"imports"}).out.find("\n2\t"), std::string::npos);

    // The same file again replaces every business; taking it back restores the first run's.
    const auto second = cli(home, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("neu: 0, ersetzt: 52"), std::string::npos) << second.out;
    ASSERT_EQ(cli(home, {"undo"}).code, 0);
    const auto runs = cli(home, {"imports"}).out;
    EXPECT_NE(runs.find("\t52\tnein\t"), std::string::npos) << runs;
    EXPECT_NE(runs.find("\t52\tja\t"), std::string::npos) << runs;
    const Readings afterUndo = readAll(home);
    EXPECT_EQ(afterUndo.exportFile, fromFile.exportFile);
    EXPECT_EQ(afterUndo.persons, fromFile.persons);
    EXPECT_EQ(afterUndo.searches, fromFile.searches);

    // Taking back the first run leaves the store empty.
    ASSERT_EQ(cli(home, {"undo"}).code, 0);
    EXPECT_EQ(cli(home, {"sql", "SELECT Count(*) AS n FROM person"}).out, "n\n0\n");
}

// What a deletion after the period and a disclosure say and leave, without the times of day.
std::string protectionRound(const std::string& home, const std::string& csv) {
    std::string said = cli(home, {"loeschen", "--abgemeldet-vor", "2020-01-01", "--pruefen"}).out;
    said += cli(home, {"loeschen", "--abgemeldet-vor", "2020-01-01"}).out;
    EXPECT_EQ(
        cli(home, {"auskunft", "--name", "Petersen", "--vornamen", "Jens", "--csv", csv}).code, 0);
    std::ifstream in(csv, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.find("Importdatum") == std::string::npos) said += line + "\n";
    std::istringstream log(cli(home, {"protokoll"}).out);
    for (std::string line; std::getline(log, line);)
        said += line.substr(std::min(line.size(), line.find('\t', line.find('\t') + 1))) + "\n";
    return said + cli(home, {"sql", "SELECT Count(*) AS n FROM person"}).out;
}

TEST_F(ServerStore, DeletionAfterThePeriodAndDisclosureGoAsInAFile) {
    const std::string fileHome = (dir / "datei").string();
    ASSERT_EQ(cli(fileHome, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).code, 0);
    const std::string inFile = protectionRound(fileHome, (dir / "datei.csv").string());
    ASSERT_NE(inFile.find("Gelöscht: 1 Betrieb, 1 Person"), std::string::npos) << inFile;

    const std::string server = PgCluster::get().createDatabase("tolma_schutz");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    ASSERT_EQ(cli(home, {"options", "--db-betriebsbezogen", server}).code, 0);
    ASSERT_EQ(cli(home, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).code, 0);
    EXPECT_EQ(protectionRound(home, (dir / "server.csv").string()), inFile);
    // The record of deletions and disclosures moves with the store.
    std::filesystem::create_directories(dir / "kopie");
    const std::string copy = (dir / "kopie" / "tl_4x_b.mdb").string();
    const auto copied = cli(home, {"kopieren", "--nach", copy});
    ASSERT_EQ(copied.code, 0) << copied.err;
    const std::string copyHome = (dir / "kopie").string();
    ASSERT_EQ(cli(copyHome, {"options", "--db-betriebsbezogen", copy}).code, 0);
    EXPECT_EQ(cli(copyHome, {"protokoll"}).out, cli(home, {"protokoll"}).out);
    // The deleted business does not come back with the run that brought it.
    ASSERT_EQ(cli(home, {"undo"}).code, 0);
    EXPECT_EQ(cli(home, {"sql",
                         "SELECT Count(*) AS n FROM betrieb WHERE [betr-nr] = "
                         "'010540002739'"})
                  .out,
              "n\n0\n");
}

TEST_F(ServerStore, EmptyingAServerStoreEmptiesEveryTableAtOnce) {
    const std::string server = PgCluster::get().createDatabase("tolma_leeren");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    ASSERT_EQ(cli(home, {"options", "--db-betriebsbezogen", server}).code, 0);
    ASSERT_EQ(cli(home, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).code, 0);
    ASSERT_NE(cli(home, {"search", "petersen"}).out.find("Petersen"), std::string::npos);
    {
        testing::HomeSession at(home);
        ASSERT_TRUE(at.open()) << at.err.str();
        options::OptionsForm form;
        options::Form_Activate(at.session.g, form);
        options::Command4_Click(at.session.g, form, 0);
        EXPECT_NE(at.out.str().find("gelöscht und ersetzt"), std::string::npos) << at.out.str();
    }
    EXPECT_EQ(cli(home, {"sql", "SELECT Count(*) AS n FROM beziehung_betrieb_person"}).out,
              "n\n0\n");
    EXPECT_EQ(cli(home, {"imports"}).out.find("beispiel.tml"), std::string::npos);
    EXPECT_EQ(cli(home, {"search", "petersen"}).out.find("Petersen"), std::string::npos);
    // The store takes the file anew, as a fresh one.
    EXPECT_NE(cli(home, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).out.find("neu: 52"),
              std::string::npos);
}

// The search index is built in the target after the copy's commit. Where that fails, the rows
// stay copied, the clerk is told so and of the index, and the log has the cause.
TEST_F(ServerStore, ACopyWhoseSearchIndexFailsKeepsItsRowsAndSaysSo) {
    ASSERT_EQ(cli(home, {"import", TOLMA_SOURCE_DIR "/data/beispiel.tml"}).code, 0);
    ASSERT_EQ(cli(home, {"search", "petersen"}).code, 0);  // the source has an index
    const std::string server = PgCluster::get().createDatabase("tolma_ohne_index");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    // A table of the index's name that cannot take its rows.
    auto admin = store::ServerSession::connect(server);
    admin->execute("DROP TABLE tolma_suchtreffer");
    admin->execute("CREATE TABLE tolma_suchtreffer (x integer)");
    const auto copied = cli(home, {"kopieren", "--nach", server});
    ASSERT_EQ(copied.code, 0) << copied.err;
    EXPECT_NE(copied.out.find("  betrieb\t52\n"), std::string::npos) << copied.out;
    EXPECT_NE(copied.out.find("Der Suchindex konnte im Ziel nicht aufgebaut werden"),
              std::string::npos)
        << copied.out;
    std::ifstream log(home + "/Log/ERROR.LOG", std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("Datenbank kopieren"), std::string::npos);
    const std::string there = (dir / "ziel").string();
    ASSERT_EQ(cli(there, {"options", "--db-betriebsbezogen", server}).code, 0);
    EXPECT_EQ(cli(there, {"sql", "SELECT Count(*) AS n FROM betrieb"}).out, "n\n52\n");
}

TEST_F(ServerStore, AServerThatCannotBeUsedIsNamedAndNeverSwappedForTheDefaultFile) {
    ASSERT_EQ(cli(home, {"options"}).code, 0);
    // Not set up, not reachable, a password in the text: each refused with its cause.
    const std::string empty = PgCluster::get().createDatabase("tolma_leer");
    const auto notSetUp = cli(home, {"options", "--db-betriebsbezogen", empty});
    EXPECT_EQ(notSetUp.code, 1);
    EXPECT_NE(notSetUp.out.find("nicht eingerichtet"), std::string::npos) << notSetUp.out;
    const auto unreachable =
        cli(home,
            {"options", "--db-betriebsbezogen",
             "postgresql:///tolma?host=" + (dir / "kein-server").string() + "&connect_timeout=2"});
    EXPECT_EQ(unreachable.code, 1);
    EXPECT_NE(unreachable.out.find("nicht erreichbar"), std::string::npos) << unreachable.out;
    const auto withPassword =
        cli(home, {"options", "--db-betriebsbezogen", "postgresql://amt:geheim@rechner/tolma"});
    EXPECT_EQ(withPassword.code, 1);
    EXPECT_EQ(withPassword.out.find("geheim"), std::string::npos);
    EXPECT_NE(cli(home, {"options"}).out.find("tl_4x_b.mdb"), std::string::npos);

    // A server that goes away after it was chosen stays chosen; commands say why they fail.
    const std::string server = PgCluster::get().createDatabase("tolma_weg");
    ASSERT_EQ(cli(home, {"server", "einrichten", server}).code, 0);
    ASSERT_EQ(cli(home, {"options", "--db-betriebsbezogen", server}).code, 0);
    store::ServerSession::connect(PgCluster::get().connectionText("postgres"))
        ->execute("DROP DATABASE tolma_weg WITH (FORCE)");
    const auto query = cli(home, {"sql", "SELECT Count(*) FROM betrieb"});
    EXPECT_EQ(query.code, 1);
    EXPECT_NE((query.out + query.err).find("gibt es auf dem Datenbankserver nicht"),
              std::string::npos)
        << query.out << query.err;
    EXPECT_NE(cli(home, {"options"}).out.find("Datenbank: " + server + "\n"), std::string::npos);
}

}  // namespace
}  // namespace tolma
