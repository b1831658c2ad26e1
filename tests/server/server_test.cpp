// Connection texts of the server store.
#include <gtest/gtest.h>

#include "store/server_address.h"

namespace tolma {
namespace {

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
}

}  // namespace
}  // namespace tolma
