// An OWNER may carry a password: whatever goes wrong, no error text shows
// it, however libpq or the server phrased their complaint.
#include <string>

#include "PostgresqlFixture.h"

namespace TavorenPostgresql {
namespace {

using Tavoren::ErrData;

constexpr const char* kSecret = "Sekrit-4711";

using OwnerSecret = PostgresqlFixture;

std::string ServerDir() {
    const std::string owner = TestOwner();
    const size_t at = owner.find("host=") + 5;
    return owner.substr(at, owner.find(' ', at) - at);
}

TEST_F(OwnerSecret, NeverShowsInAnErrorText) {
    const std::string dir = ServerDir();
    const std::string secret = kSecret;
    struct Case {
        std::string owner;
        bool remove;  // Remove (of a missing table), else Create
    };
    const Case cases[] = {
        // Connects (the test server trusts), but the table is missing.
        {"host=" + dir + " dbname=postgres user=tavoren password=" + secret, true},
        // The server refuses: no such database; the same as a URI.
        {"host=" + dir + " dbname=nosuch user=tavoren password=" + secret, false},
        {"postgresql://tavoren:" + secret + "@/nosuch?host=" + dir, false},
        // No server there.
        {"host=/nonexistent/dir user=tavoren password=" + secret, false},
        // libpq cannot read the string and quotes it.
        {"host=" + dir + " password=" + secret + " " + secret, false},
        {"host=" + dir + " password='" + secret, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        CustomerFile file(Place(FreshTable("secret"), c.owner));
        if (c.remove) {
            file.Remove();
        } else {
            file.Create();
        }
        EXPECT_NE(ErrData::CurrentErrorCode(), 0);
        const std::string texts = ErrorText() + " " + ErrData::FileErrorText(1);
        EXPECT_EQ(texts.find(secret), std::string::npos) << texts;
    }
}

}  // namespace
}  // namespace TavorenPostgresql
