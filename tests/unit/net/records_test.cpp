// Variable messages: the bytes SEND writes for each kind, and Receiving applying (or
// refusing) texts of messages.
#include "net/receive.h"
#include "net_test_support.h"

namespace zor::net::testing {
namespace {

using RecordsTest = NetTest;

// The second field of a record is the kind: 1 for INT, 2 for FLOAT, 3 for a MATRIX element, 4 for
// STRING. Numbers go out as text, floats with six decimals, so 1.23456789 becomes 1.234568 and
// 0.0000001 becomes 0.000000.
TEST_F(RecordsTest, SendWritesOneRecordPerKindOnAClient) {
    ASSERT_TRUE(
        exec("<INT a><FLOAT f><FLOAT tiny><STRING s><STRING cut><MATRIX m[4]><INT i>"
             "<LD a, -42><LD f, 1.23456789><LD tiny, 0.0000001><LD i, 1><LD m[2], 2.5>"
             "<LD s, \"x\x1ey\">"));
    core::Found cut = core::numeric_find("cut");
    // The explicit length 13 covers both 0x1f bytes and the tail between them. The literal is
    // split before the 9 because \x1e9 would be read as one hex escape. SEND stops at the first
    // 0x1f, so the value goes out as "left", while the 0x1e inside s is sent unchanged.
    core::var(core::kString, cut.index).text = std::string(
        "left\x1fright\x1e"
        "9\x1f",
        13);
    // The text was stored directly in the variable, past the interpreter, so the flag has to be
    // set by hand too.
    core::var(core::kString, cut.index).has_text = true;
    // The name may be given bare or quoted. With i = 1 the element read is m[2], hence 2.5, but
    // the index travels as the text i+1, not as 2.
    ASSERT_TRUE(exec("<SEND a><SEND \"f\"><SEND tiny><SEND s><SEND m[i+1]><SEND cut>"));
    // A client that has no number yet sends as -1.
    EXPECT_EQ(net().send_buffer,
              record("-1", "1", "a", "-42") + record("-1", "2", "f", "1.234568") +
                  record("-1", "2", "tiny", "0.000000") + record("-1", "4", "s", "x\x1ey") +
                  record("-1", "3", "m[i+1]", "2.500000") + record("-1", "4", "cut", "left"));
    EXPECT_EQ(error(), "NO ERROR\n");
}

TEST_F(RecordsTest, SendOnAServerFillsSlotZeroAndFlushesAfterAPump) {
    ASSERT_TRUE(exec(port_tag() + "<ENABLE_SERVER><INT n><INT a><LD a, 7><GET_CLIENT_NUMBER n>"
                                  "<SEND a><SEND a>"));
    EXPECT_EQ(int_of("n"), 0);
    // Both records are queued in slot 0 in the order sent; a second SEND before the pump appends
    // instead of replacing.
    EXPECT_EQ(net().slots[0], record("0", "1", "a", "7") + record("0", "1", "a", "7"));
    EXPECT_TRUE(pump());
    // The buffer was not sent during the pump: the next SEND starts afresh.
    ASSERT_TRUE(exec("<LD a, 8><SEND a>"));
    // The two records with value 7 must be gone. Had the buffer not been started afresh, this one
    // would stand third in the slot.
    EXPECT_EQ(net().slots[0], record("0", "1", "a", "8"));
}

TEST_F(RecordsTest, SendRefusals) {
    ASSERT_TRUE(exec("<INT a><MATRIX m[3]><STRING s><STRING big><SOUND pic>")) << last_end;
    struct Case {
        std::string script;
        std::string error;
        // What exec returns: true when the error is recoverable and the script goes on, false when
        // it ends the run. A wrong type is recoverable here, an empty STRING or an undefined name
        // is not.
        bool survives;
    };
    const Case cases[] = {
        {"<SEND m>",
         "Error: Can't SEND m! Only INT, FLOAT and STRING variables and MATRIX elements can be "
         "sent\n",
         true},
        {"<SEND pic>",
         "Error: Can't SEND pic! Only INT, FLOAT and STRING variables and MATRIX elements can be "
         "sent\n",
         true},
        {"<SEND s>", "Error: STRING variable s is empty\n", false},
        {"<SEND nothing>", "Error[3]: Variable nothing is not defined\n", false},
    };
    for (const Case& c : cases) {
        clear_error();
        EXPECT_EQ(exec(c.script), c.survives) << c.script;
        EXPECT_EQ(error(), c.error) << c.script;
    }
    // A refused SEND must leave no partial record behind, since a fragment would corrupt the
    // records that follow it.
    EXPECT_EQ(net().send_buffer, "");
}

TEST_F(RecordsTest, SendBufferFullDropsTheBuffer) {
    ASSERT_TRUE(exec("<STRING big><INT a><LD a, 1>"));
    core::Found big = core::numeric_find("big");
    core::var(core::kString, big.index).text = std::string(9000, 'q');
    core::var(core::kString, big.index).has_text = true;
    ASSERT_TRUE(exec("<SEND big>"));
    size_t first = net().send_buffer.size();
    // A record with an empty value measures the overhead of the separators and other fields, so
    // the sum is the exact size of one full record.
    EXPECT_EQ(first, 9000u + record("-1", "4", "big", "").size());
    // One record of a little over 9000 bytes fits but two do not. The overflow discards the first
    // record as well as the new one.
    ASSERT_TRUE(exec("<SEND big>"));
    EXPECT_EQ(error(), "Error: Can't SEND variable! Client network buffer is full\n");
    EXPECT_EQ(net().send_buffer, "");
    // With error catching off the same error ends the run.
    core::state().run.catching = false;
    // This succeeds because the overflow above emptied the buffer; the next SEND overflows it
    // again.
    ASSERT_TRUE(exec("<SEND big>"));
    EXPECT_FALSE(exec("<SEND big>"));
}

TEST_F(RecordsTest, ReceivingAppliesOtherSendersAndSkipsTheOwnEcho) {
    ASSERT_TRUE(exec("<INT a><FLOAT f><STRING s><MATRIX m[5]><INT i><LD i, 2><LD a, 1>"));
    // Here i is 2 on the receiver, so m[i+1] lands in m[3]. For a, the records give 7, then -7,
    // and the last one carries the receiver's own number 5.
    std::string text = record("2", "1", "a", "7.9") + record("2", "2", "f", "-0.125") +
                       record("2", "4", "s", "p\x1eq") + record("2", "3", "m[i+1]", "4.5") +
                       record("3", "1", "a", "-7.9") + record("5", "1", "a", "100");
    apply_messages(text, 5);
    EXPECT_EQ(error(), "NO ERROR\n");
    EXPECT_EQ(int_of("a"), -7);  // truncated toward zero; sender 5's echo skipped
    EXPECT_DOUBLE_EQ(float_of("f"), -0.125);
    EXPECT_EQ(string_of("s"), std::string("p\x1eq"));
    EXPECT_DOUBLE_EQ(elem_of("m", 3), 4.5);
}

TEST_F(RecordsTest, ReceivingRefusesBadMessagesAndAbandonsTheRest) {
    ASSERT_TRUE(exec("<INT a><FLOAT f><STRING s><MATRIX m[3]><INT q><LD a, 1><LD q, 0>"));
    // Appended to each bad text below: if parsing went on after the refusal, a would become 99
    // instead of staying 1.
    const std::string later = record("2", "1", "a", "99");
    const std::string malformed = "Receive error: Malformed variable message\n";
    const std::string mismatch =
        "Receive error: Incompatibility of types between the sent variable and the received "
        "variable\n";
    struct Case {
        std::string text;
        std::string error;
    };
    // The malformed group covers missing fields, a sender that is empty, not numeric or too large
    // for an int, and a kind that is not a single digit from 1 to 4. The kind must match the
    // variable's type exactly, with no conversion between INT and FLOAT. An index may fail by
    // range, an unknown name, a division by zero (q is 0) or bad syntax, all with the same
    // message.
    const Case cases[] = {
        {"garbage", malformed},
        {"2\x1e"
         "1",
         malformed},
        {record("two", "1", "a", "5"), malformed},
        {record("", "1", "a", "5"), malformed},
        {record("2", "x", "a", "5"), malformed},
        {record("2", "12", "a", "5"), malformed},
        {record("2", "7", "a", "5"), malformed},
        {record("99999999999", "1", "a", "5"), malformed},
        {record("2", "1", "nope", "5"), "Receive error: Variable nope is not defined\n"},
        {record("2", "1", "", "5"), "Receive error: Variable  is not defined\n"},
        {record("2", "2", "a", "7.9"), mismatch},
        {record("2", "1", "f", "7"), mismatch},
        {record("2", "4", "m", "x"), mismatch},
        {record("2", "3", "a[0]", "1"), mismatch},
        {record("2", "3", "m", "1"), mismatch},
        {record("2", "3", "m[99]", "1"), "Receive error: Invalid MATRIX element m[99]\n"},
        {record("2", "3", "m[-1]", "1"), "Receive error: Invalid MATRIX element m[-1]\n"},
        {record("2", "3", "m[zz+1]", "1"), "Receive error: Invalid MATRIX element m[zz+1]\n"},
        {record("2", "3", "m[1/q]", "1"), "Receive error: Invalid MATRIX element m[1/q]\n"},
        {record("2", "3", "m[(1]", "1"), "Receive error: Invalid MATRIX element m[(1]\n"},
        {record("2", "3", "nope[1]", "1"), "Receive error: Variable nope[1] is not defined\n"},
        {record("2", "1", "a", "1e20"), "Receive error: Value out of range for INT variable a\n"},
        {record("2", "1", "a", "nan"), "Receive error: Value out of range for INT variable a\n"},
    };
    for (const Case& c : cases) {
        clear_error();
        // "garbage" has no terminator, so it runs into the appended record and the two are parsed
        // as one message.
        apply_messages(c.text + later, 5);
        EXPECT_EQ(error(), c.error) << c.text;
        EXPECT_EQ(int_of("a"), 1) << "the rest was applied after: " << c.text;
    }
    // An unterminated message at the end of a text.
    clear_error();
    apply_messages(later + std::string("2\x1e"
                                       "1\x1e"
                                       "a\x1e"
                                       "5"),
                   5);
    EXPECT_EQ(error(), malformed);
    EXPECT_EQ(int_of("a"), 99);
    // Puts back the 1 that the check after the next text relies on.
    ASSERT_TRUE(exec("<LD a, 1>"));
    // A good message before the bad one has been applied.
    clear_error();
    apply_messages(record("2", "2", "f", "2.5") + record("2", "1", "nope", "1") + later, 5);
    EXPECT_DOUBLE_EQ(float_of("f"), 2.5);
    EXPECT_EQ(int_of("a"), 1);
    // With error catching off a refused message ends the run as any recoverable error.
    core::state().run.catching = false;
    // apply_messages is called directly here, so the Quit itself arrives, whereas exec reports an
    // ended run by returning false.
    EXPECT_THROW(apply_messages(record("2", "1", "nope", "1"), 5), core::Quit);
}

TEST_F(RecordsTest, ElementIndexIsEvaluatedOnTheReceivingSide) {
    ASSERT_TRUE(exec("<MATRIX m[4]><INT i><LD i, 0>"));
    // The same name text reaches m[1] while i is 0 and m[3] once i is 2, so the sender's own i
    // plays no part.
    apply_messages(record("1", "3", "m[i+1]", "3.000000"), 0);
    EXPECT_DOUBLE_EQ(elem_of("m", 1), 3.0);
    ASSERT_TRUE(exec("<LD i, 2>"));
    apply_messages(record("1", "3", "m[i+1]", "5.000000"), 0);
    EXPECT_DOUBLE_EQ(elem_of("m", 3), 5.0);
    EXPECT_EQ(error(), "NO ERROR\n");
}

TEST_F(RecordsTest, CommandsAreInertWithoutTheNetwork) {
    net::stop();
    // The variables are loaded with distinctive values first, so a query that wrongly wrote a
    // result would show.
    ASSERT_TRUE(
        exec("<INT st><INT n><INT c><INT a><LD n, 5><LD c, 7><LD st, 9>"
             "<ENABLE_SERVER><SEND a><GET_CLIENT_NUMBER n><GET_NUMBER_OF_CLIENTS c>"
             "<DISABLE_SERVER><CONNECT_TO \"127.0.0.1\"><GET_CLIENT_STATUS st, 0>"));
    EXPECT_EQ(int_of("n"), 5);
    EXPECT_EQ(int_of("c"), 7);
    EXPECT_EQ(int_of("st"), 1);  // GET_CLIENT_STATUS works without the network
    EXPECT_EQ(error(), "NO ERROR\n");
    EXPECT_FALSE(net().server_mode);
}

TEST_F(RecordsTest, StatusQueries) {
    ASSERT_TRUE(
        exec("<INT st><INT n><INT b><INT c><LD st, 5>"
             "<GET_NETWORK_STATUS st><GET_BIGGEST_CLIENT_NUMBER b>"
             "<GET_NUMBER_OF_CLIENTS c>"));
    EXPECT_EQ(int_of("st"), 0);
    EXPECT_EQ(int_of("b"), 0);
    EXPECT_EQ(int_of("c"), 1);
    // Number 0 is the runtime itself and is present; unused and out-of-range numbers give 0. A
    // fraction is cut toward zero, so -0.5 asks about client 0, not -1.
    const std::pair<const char*, int> cases[] = {
        {"0", 1}, {"1", 0}, {"100", 0}, {"101", 0}, {"-1", 0}, {"100000", 0}, {"-0.5", 1},
    };
    for (const auto& c : cases) {
        // Loading 9 first keeps a result left by the previous case from passing for a new one.
        ASSERT_TRUE(exec(std::string("<LD st, 9><GET_CLIENT_STATUS st, ") + c.first + ">"));
        EXPECT_EQ(int_of("st"), c.second) << c.first;
    }
    clear_error();
    ASSERT_TRUE(exec("<DISABLE_SERVER>"));
    EXPECT_EQ(error(), "Error: Server is not enabled\n");
    // Unlike DISABLE_SERVER without a server, which the script survives, asking for a client
    // number while unconnected ends the run.
    EXPECT_FALSE(exec("<GET_CLIENT_NUMBER n>"));
    EXPECT_EQ(error(), "Error: Not connected to a server\n");
}

}  // namespace
}  // namespace zor::net::testing
