// The mapping of CardSystem holders into the client tables, on a demo database of the test
// server, with the holders answered by the cssim simulator.

#include "cardsystem_fixture.h"

#include "db/dataset.h"

namespace {

// Adds a database to the simulator fixture; StoreHolder writes through Datasets on conn into the
// demo delivery tables.
class CardSystemStoreTest : public CardSystemTest {
protected:
    static void SetUpTestSuite()
    {
        // The database is made once for the whole suite, and only when the test server is
        // available; the tests share it and undo their writes.
        if (dsp::test::TestServer().available)
            database = std::make_unique<dsp::test::TempDatabase>(dsp::test::TempDatabase::Engine::Server, true);
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        DSP_REQUIRE_FIREBIRD_SERVER();
        // The database must exist and be ready before the base SetUp, so a failure here starts no
        // simulator.
        ASSERT_TRUE(database && database->ok()) << (database ? database->error().toStdString() : std::string());
        CardSystemTest::SetUp();
        conn.open(database->params(false));
    }
    void TearDown() override
    {
        // Rolling back undoes the test's writes, so each test finds the shared database as the
        // demo left it.
        if (conn.isOpen())
            conn.rollback();
        CardSystemTest::TearDown();
    }

    // What the comparison thread's client step does around StoreHolder: open the client and its
    // addresses, load the contact types, map the answer, apply client and addresses.
    void store(qint64 id, const QStringList* given = nullptr)
    {
        auto cs = client();
        // A given answer is mapped instead of asking the simulator, for answers the server never
        // sends.
        const QStringList answer = given ? *given : cs->GetHolderInfo(id);
        // Both datasets are opened on the holder's id, so StoreHolder edits the existing rows or
        // finds none for a new holder.
        clientDS.open(QStringLiteral("SELECT * FROM DLV_CLIENTS WHERE CLIENT_ID=?"), { id });
        addressDS.open(QStringLiteral("Select * from DLV_ADDRESSES WHERE CLIENT_ID=?"), { id });
        // types and addrs are cleared so a second store in the same test starts empty.
        types.clear();
        cs->LoadContactTypes(types, nullptr, false);
        addrs.clear();
        cs->StoreHolder(answer, clientDS, addressDS, addrs, types, phonesDS, emailsDS);
        // apply writes the changed rows keyed by CLIENT_ID and ADDRESS_ID and must return 0.
        EXPECT_EQ(clientDS.apply(QStringLiteral("DLV_CLIENTS"), { QStringLiteral("CLIENT_ID") }), 0);
        EXPECT_EQ(addressDS.apply(QStringLiteral("DLV_ADDRESSES"), { QStringLiteral("ADDRESS_ID") }), 0);
    }
    QVariant value(const QString& sql, const QVariantList& params = {}) { return conn.selectValue(sql, params); }

    static std::unique_ptr<dsp::test::TempDatabase> database;
    fb::Connection conn;
    Dataset clientDS { &conn };
    Dataset addressDS { &conn };
    Dataset phonesDS { &conn };
    Dataset emailsDS { &conn };
    ContactTypeTable types;
    TAddrInfos addrs;
};

std::unique_ptr<dsp::test::TempDatabase> CardSystemStoreTest::database;

// An Address element with the given children.
QString address(qint64 id, const QString& children)
{
    // House is the id's last two digits (9031 gives 31); Street_ID is always 3.
    return QStringLiteral("<Address><Address_ID>%1</Address_ID><House>%2</House><Street_ID>3</Street_ID>%3</Address>")
        .arg(id)
        .arg(id % 100)
        .arg(children);
}

TEST_F(CardSystemStoreTest, NewHolderFillsClientAddressPhonesAndEmails)
{
    // Holder 15 of the simulator's demo data, not yet in the database.
    store(15);
    EXPECT_EQ(value(QStringLiteral("SELECT L_NAME FROM DLV_CLIENTS WHERE CLIENT_ID=15")).toString(), QStringLiteral("Orlova"));
    EXPECT_EQ(value(QStringLiteral("SELECT BIRTHDAY FROM DLV_CLIENTS WHERE CLIENT_ID=15")).toDate(), QDate(1990, 4, 19));
    EXPECT_EQ(value(QStringLiteral("SELECT ADV_INFO FROM DLV_CLIENTS WHERE CLIENT_ID=15")).toString(),
        QStringLiteral("Gate code at the arch"));
    // FULL_DATA holds the answer's XML from its declaration on, with the holder block and a
    // Contacts_Types element.
    const QString full = value(QStringLiteral("SELECT FULL_DATA FROM DLV_CLIENTS WHERE CLIENT_ID=15")).toString();
    EXPECT_TRUE(full.startsWith(QStringLiteral("<?xml version=")));
    EXPECT_TRUE(full.contains(QStringLiteral("<Holder>")) && full.contains(QStringLiteral("</Holder>")));
    EXPECT_TRUE(full.contains(QStringLiteral("<Contacts_Types>")));
    const QVariantList row = { qint64(151) };
    EXPECT_EQ(value(QStringLiteral("SELECT CLIENT_ID FROM DLV_ADDRESSES WHERE ADDRESS_ID=?"), row).toLongLong(), 15);
    EXPECT_EQ(value(QStringLiteral("SELECT STREET_ID FROM DLV_ADDRESSES WHERE ADDRESS_ID=?"), row).toLongLong(), 5);
    EXPECT_EQ(value(QStringLiteral("SELECT ZONE_ID FROM DLV_ADDRESSES WHERE ADDRESS_ID=?"), row).toLongLong(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT ZIP FROM DLV_ADDRESSES WHERE ADDRESS_ID=?"), row).toInt(), 129110);
    EXPECT_EQ(value(QStringLiteral("SELECT FLAT FROM DLV_ADDRESSES WHERE ADDRESS_ID=?"), row).toString(), QStringLiteral("48"));
    EXPECT_EQ(value(QStringLiteral("SELECT PHONE_NUMBER FROM DLV_CLIENT_PHONES WHERE PHONE_NUMBER_ID=151")).toString(),
        QStringLiteral("+7 495 150-10-15"));
    EXPECT_EQ(value(QStringLiteral("SELECT CLIENT_ID FROM DLV_CLIENT_EMAILS WHERE EMAIL_ID=151")).toLongLong(), 15);
    // addrs gets one record per address, with the street and town names as well as their ids.
    ASSERT_EQ(addrs.size(), 1);
    EXPECT_EQ(addrs[0].streetId, 5);
    EXPECT_EQ(addrs[0].streetName, QStringLiteral("Mira ave."));
    EXPECT_EQ(addrs[0].townId, 1);
    EXPECT_EQ(addrs[0].townName, QStringLiteral("Moscow"));
    EXPECT_EQ(addrs[0].countryId, 1);
    // Each mapping asks for the catalogue twice (once by the caller, once forced).
    int catalogues = 0;
    // Counts the catalogue requests among all requests the simulator received during this test.
    for (const auto& r : sim->requests())
        catalogues += r.kind == QLatin1String("GetContactsInfo");
    EXPECT_EQ(catalogues, 2);
}

TEST_F(CardSystemStoreTest, BirthDateInvalidEmptiesBirthday)
{
    const struct {
        const char* birth;
        QDate expected;
    } cases[] = {
        { "1990-04-19", QDate(1990, 4, 19) },
        { "2001-02-30", QDate() },
        { "19.04.1990", QDate() },
        { "", QDate() },
        { "2000-2-29", QDate(2000, 2, 29) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.birth);
        // Each case first stores a valid date, so an invalid one must clear a filled birthday
        // rather than leave it unchanged.
        loadHolders(holderXml(902, QStringLiteral("<Birth>1970-01-01</Birth>")));
        store(902);
        // 2001-02-30 is no date and the dotted form is refused, so both clear the birthday; a
        // single-digit month is still accepted.
        loadHolders(holderXml(902, QStringLiteral("<Birth>%1</Birth>").arg(QLatin1String(c.birth))));
        store(902);
        EXPECT_EQ(value(QStringLiteral("SELECT BIRTHDAY FROM DLV_CLIENTS WHERE CLIENT_ID=902")).toDate(), c.expected);
    }
}

TEST_F(CardSystemStoreTest, ZipZeroIsEmptyAndAnAddressWithoutIsMainIsMain)
{
    // 9031 has ZIP 0 and IS_MAIN 0, 9032 has no ZIP, 9033 has a ZIP and no IS_MAIN, and 9034 has
    // DELETED set to x.
    loadHolders(holderXml(903,
        QStringLiteral("<Holders_Addresses><Holder_Address>%1%2%3%4</Holder_Address></Holders_Addresses>")
            .arg(address(9031, QStringLiteral("<ZIP>0</ZIP><IS_MAIN>0</IS_MAIN>")),
                address(9032, QStringLiteral("<IS_MAIN>0</IS_MAIN>")), address(9033, QStringLiteral("<ZIP>101000</ZIP>")),
                address(9034, QStringLiteral("<DELETED>x</DELETED>")))));
    store(903);
    auto column = [&](const char* c, qint64 id) {
        return value(QStringLiteral("SELECT %1 FROM DLV_ADDRESSES WHERE ADDRESS_ID=?").arg(QLatin1String(c)), { id });
    };
    // ZIP 0 and a missing ZIP both store NULL.
    EXPECT_TRUE(column("ZIP", 9031).isNull());
    EXPECT_TRUE(column("ZIP", 9032).isNull());
    EXPECT_EQ(column("ZIP", 9033).toInt(), 101000);
    EXPECT_EQ(column("IS_MAIN", 9031).toInt(), 0);
    // An address with no IS_MAIN child is stored as main.
    EXPECT_EQ(column("IS_MAIN", 9033).toInt(), 1);
    // Defaults of the missing children.
    EXPECT_EQ(column("ZONE_ID", 9033).toLongLong(), -1);
    EXPECT_EQ(column("RESTAURANT_ID", 9033).toInt(), -1);
    // A bad value cancels that address only; every Address element still gives its record.
    EXPECT_TRUE(column("ADDRESS_ID", 9034).isNull());
    // addrs still holds all four, the refused 9034 included, in element order, so index 2 is 9033.
    EXPECT_EQ(addrs.size(), 4);
    EXPECT_EQ(addrs[2].streetId, 3);
    // No town child, so the town id is -1.
    EXPECT_EQ(addrs[2].townId, -1);
}

TEST_F(CardSystemStoreTest, OnlyTheHoldersOwnGroupIsStored)
{
    // A group for holder 999 comes first in each list, so taking the first group would store the
    // wrong holder's data.
    const QString groups = QStringLiteral(
        "<Holders_Addresses>"
        "<Holder_Address><Holder_ID>999</Holder_ID>%1</Holder_Address>"
        "<Holder_Address><Holder_ID>904</Holder_ID>%2</Holder_Address>"
        "</Holders_Addresses>"
        "<Holders_Contacts>"
        "<Holder_Contact><Holder_ID>999</Holder_ID><Contact><Type_ID>1</Type_ID><Contact_ID>9991</Contact_ID><Value>1</Value></Contact></Holder_Contact>"
        "<Holder_Contact><Holder_ID>904</Holder_ID><Contact><Type_ID>1</Type_ID><Contact_ID>9041</Contact_ID><Value>2</Value></Contact></Holder_Contact>"
        "</Holders_Contacts>")
                               .arg(address(9991, {}), address(9041, {}));
    loadHolders(holderXml(904, groups));
    store(904);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DLV_ADDRESSES WHERE ADDRESS_ID IN (9991, 9041)")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT CLIENT_ID FROM DLV_ADDRESSES WHERE ADDRESS_ID=9041")).toLongLong(), 904);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DLV_CLIENT_PHONES WHERE PHONE_NUMBER_ID IN (9991, 9041)")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT PHONE_NUMBER FROM DLV_CLIENT_PHONES WHERE PHONE_NUMBER_ID=9041")).toString(),
        QStringLiteral("2"));
    EXPECT_EQ(addrs.size(), 1);
}

TEST_F(CardSystemStoreTest, ContactTypesDecideWhereAContactGoes)
{
    const QString contacts = QStringLiteral(
        "<Holders_Contacts><Holder_Contact>"
        "<Contact><Type_ID>4</Type_ID><Contact_ID>9051</Contact_ID><Value>both@example.com</Value></Contact>"
        "<Contact><Type_ID>3</Type_ID><Contact_ID>9052</Contact_ID><Value>dispatch</Value></Contact>"
        "<Contact><Type_ID>77</Type_ID><Contact_ID>9053</Contact_ID><Value>unknown type</Value></Contact>"
        "<Contact><Type_ID>2</Type_ID><Contact_ID>1 OR 1=1</Contact_ID><Value>bad id</Value></Contact>"
        "<Contact><Contact_ID>9055</Contact_ID><Value>no type</Value></Contact>"
        "<Contact><Type_ID>2</Type_ID><Contact_ID>9056</Contact_ID><Value>mail@example.com</Value></Contact>"
        "</Holder_Contact></Holders_Contacts>");
    loadHolders(holderXml(905, contacts));
    store(905);
    // Type 4 goes to the phones table with its value as given, even an e-mail text.
    EXPECT_EQ(value(QStringLiteral("SELECT PHONE_NUMBER FROM DLV_CLIENT_PHONES WHERE PHONE_NUMBER_ID=9051")).toString(),
        QStringLiteral("both@example.com"));
    EXPECT_EQ(value(QStringLiteral("SELECT TYPE_ID FROM DLV_CLIENT_PHONES WHERE PHONE_NUMBER_ID=9051")).toInt(), 4);
    // Only the type 2 contact 9056 reaches the emails table; types 3 and 77, the non-numeric id
    // and the missing type store nothing in either table.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DLV_CLIENT_EMAILS WHERE CLIENT_ID=905")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT EMAIL FROM DLV_CLIENT_EMAILS WHERE EMAIL_ID=9056")).toString(),
        QStringLiteral("mail@example.com"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DLV_CLIENT_PHONES WHERE CLIENT_ID=905")).toInt(), 1);
    // Stored again: the phone row is edited, not added twice.
    store(905);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DLV_CLIENT_PHONES WHERE CLIENT_ID=905")).toInt(), 1);
}

// The holder block of a text, as the comparison thread compares it.
QString holderSlice(const QString& text)
{
    // The text from <Holder> up to, not including, </Holder>; empty when either tag is missing.
    // For "a<Holder>b</Holder>" it gives "<Holder>b".
    const qsizetype b = text.indexOf(QLatin1String("<Holder>"));
    const qsizetype e = text.indexOf(QLatin1String("</Holder>"));
    return b < 0 || e < 0 ? QString() : text.mid(b, e - b);
}

TEST_F(CardSystemStoreTest, SameHolderAnsweredTwiceHasTheStoredBlock)
{
    // Non-ASCII remarks, so the answer's declared encoding changes its bytes.
    loadHolders(holderXml(906, QStringLiteral("<Remarks>Домофон 12</Remarks>")));
    for (const char* encoding : { "windows-1251", "UTF-8" }) {
        SCOPED_TRACE(encoding);
        // The simulator answers in this encoding from here on.
        sim->setEncoding(QLatin1String(encoding));
        store(906);
        const QString stored = value(QStringLiteral("SELECT FULL_DATA FROM DLV_CLIENTS WHERE CLIENT_ID=906")).toString();
        EXPECT_EQ(value(QStringLiteral("SELECT ADV_INFO FROM DLV_CLIENTS WHERE CLIENT_ID=906")).toString(),
            QStringLiteral("Домофон 12"));
        // A second answer for the same holder, sliced the same way as the stored text.
        const QString again = holderSlice(client()->GetHolderInfo(906).join(QStringLiteral("\r\n")));
        ASSERT_FALSE(again.isEmpty());
        // Not declared UTF-8: the same block, so the caller stops before storing it again.
        // Declared UTF-8 with non-ASCII text: the stored block is converted and differs.
        EXPECT_EQ(holderSlice(stored) == again, QLatin1String(encoding) != QLatin1String("UTF-8"));
    }
}

TEST_F(CardSystemStoreTest, ErrorAnswerRaisesAndAnswerWithoutHolderStoresNothing)
{
    auto cs = client();
    // The simulator's answer for an unknown holder is an error answer, and store raises on it
    // before writing.
    const QStringList missing = cs->GetHolderInfo(123456);   // not a holder of the server
    EXPECT_THROW(store(123456, &missing), StationError);
    EXPECT_TRUE(value(QStringLiteral("SELECT CLIENT_ID FROM DLV_CLIENTS WHERE CLIENT_ID=123456")).isNull());
    const QStringList noHolder = { QStringLiteral("200 OK"), QStringLiteral("Content-Length: 40"), QString(),
        QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<Other/>") };
    // A 200 OK answer whose body has no Holder element: nothing is written, not even a row for 15.
    store(15, &noHolder);
    EXPECT_TRUE(value(QStringLiteral("SELECT CLIENT_ID FROM DLV_CLIENTS WHERE CLIENT_ID=15")).isNull());
    // A holder id that is not a number is an error; the client row's changes are dropped.
    const QStringList badId = { QStringLiteral("200 OK"), QString(), QStringLiteral("<?xml version=\"1.0\"?>"),
        QStringLiteral("<Holder><F_Name>X</F_Name><Holder_ID>abc</Holder_ID></Holder>") };
    EXPECT_THROW(store(1, &badId), StationError);
    // Holder 1 of the demo database keeps its first name, because the failed mapping leaves
    // nothing applied.
    EXPECT_EQ(value(QStringLiteral("SELECT F_NAME FROM DLV_CLIENTS WHERE CLIENT_ID=1")).toString(), QStringLiteral("Ivan"));
}

} // namespace
