/*
 * Tests the scenario feature at three levels: Scenario::Parse, which must refuse bad files with a
 * message naming the file and the place; Scenario::ToVariant, which must turn each value form into
 * the matching variant or safe array, even at the ends of the LONG index range; and a whole
 * VostelObject created with a scenario file. The object tests write the JSON to a temporary file
 * and pass it through Settings with an in-memory database. They then call operations and read
 * GetErori to see which answer, and which messages, each call received.
 */
#include "server/object/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "com/com.h"
#include "server/object/vostel_object.h"
#include "vostel/operations.h"

namespace server {
namespace {

using ::testing::HasSubstr;

// Short name for com::TakeErrorDescription. The tests use it to check the description a failing
// call reported, and to print it when Open did not succeed.
std::string ErrorDescription() { return com::TakeErrorDescription(); }

TEST(ScenarioParse, NamesTheFileAndThePlaceOfASyntaxError) {
  try {
    Scenario::Parse("{\n  \"GetFirme\": {\"outs\": [1,]}\n}", "client.json");
    FAIL() << "a broken file must not load";
  } catch (const ScenarioError& e) {
    EXPECT_THAT(e.what(), HasSubstr("client.json"));
    EXPECT_THAT(e.what(), HasSubstr("linia 2"));
    EXPECT_THAT(e.what(), HasSubstr("coloana"));
  }
}

// Each number is past the largest double (about 1.8e308): 1e400, -1e400, and a 1 followed by
// hundreds of zeros. The parser must report each as a ScenarioError carrying the file, line and
// column, like any other syntax error.
TEST(ScenarioParse, ANumberTooLargeForADoubleIsPlacedLikeASyntaxError) {
  for (const char* number : {"1e400", "-1e400", "1" "000000000000000000000000000000000000000000000000000000000000000000000000"
                                                 "000000000000000000000000000000000000000000000000000000000000000000000000"
                                                 "000000000000000000000000000000000000000000000000000000000000000000000000"
                                                 "000000000000000000000000000000000000000000000000000000000000000000000000"
                                                 "000000000000000000000000000000000000000000000000000000000000000000000000"}) {
    std::string text = std::string("{\n  \"GetVersiuni\": {\"outs\": [") + number + ", 0, 1]}\n}";
    try {
      Scenario::Parse(text, "client.json");
      ADD_FAILURE() << number;
    } catch (const ScenarioError& e) {
      EXPECT_THAT(e.what(), HasSubstr("client.json: linia 2, coloana 28")) << e.what();
      // Only the first five characters are matched ("1e400", "-1e40", "10000"), so the message may
      // shorten the long number.
      EXPECT_THAT(e.what(), HasSubstr(std::string(number).substr(0, 5))) << e.what();
    } catch (const std::exception& e) {
      // Any other exception type means the overflow got past the ScenarioError path and would
      // reach the caller unexplained.
      ADD_FAILURE() << "escaped as " << e.what();
    }
  }
}

// Each case pairs a file with a word its error must contain. The cases cover an unknown operation
// and a Reserved slot, and a wrong number or type of outs (SetNumeFirma has one out). They cover
// an answer with neither hresult nor outs, an error without hresult, and hex that does not parse.
// They cover an array without items, 2x2 dims given one item (the message names 4), an empty that
// is false, an empty answers list, an unknown key, and a root that is no object ("radacina"). Two
// full-range dims give 2^32 * 2^32 = 2^64 elements. An lbound of 2147483647 with two items would
// need an upper bound of 2^31.
TEST(ScenarioParse, RefusesContentThatCannotAnswer) {
  struct Case {
    const char* json;
    const char* says;
  } cases[] = {
      {R"({"NuExista": {"outs": []}})", "NuExista"},
      {R"({"Reserved10": {"outs": []}})", "Reserved10"},
      {R"({"SetNumeFirma": {"outs": [1, 2]}})", "SetNumeFirma"},
      {R"({"SetNumeFirma": {"outs": ["unu"]}})", "outs[0]"},
      {R"({"SetNumeFirma": {}})", "hresult"},
      {R"({"SetNumeFirma": {"error": "x"}})", "hresult"},
      {R"({"SetNumeFirma": {"hresult": "0xZZ"}})", "0xZZ"},
      {R"({"GetFirme": {"outs": [{"lbound": 0}]}})", "items"},
      {R"({"GetFirme": {"outs": [{"dims": [[0, 1], [0, 1]], "items": ["a"]}]}})", "4"},
      {R"({"GetFirme": {"outs": [{"empty": false}]}})", "empty"},
      {R"({"GetFirme": {"answers": []}})", "answers"},
      {R"({"GetFirme": {"outs": [{"lbound": 0, "items": [], "extra": 1}]}})", "extra"},
      {R"([1, 2])", "radacina"},
      // Counts that overflow 64 bits, more dimensions than travel, an upper bound past 2^31 - 1.
      {R"({"GetFirme": {"outs": [{"dims": [[-2147483648, 2147483647], [-2147483648, 2147483647]], "items": []}]}})",
       "elemente"},
      {R"({"GetFirme": {"outs": [{"dims": [[0, 2147483647], [0, 2147483647], [0, 2147483647]], "items": []}]}})",
       "cel mult 2 dimensiuni"},
      {R"({"GetFirme": {"outs": [{"dims": [[0, 0], [0, 0], [0, 0]], "items": ["a"]}]}})", "cel mult 2 dimensiuni"},
      {R"({"GetFirme": {"outs": [{"lbound": 2147483647, "items": ["a", "b"]}]}})", "2147483647"},
      // "messages" alone answers only an operation without out values; beside
      // "answers" only "messages" may stand.
      {R"({"SetNumeFirma": {"messages": ["x"]}})", "hresult"},
      {R"({"SetNumeFirma": {"answers": [{"outs": [1]}], "outs": [1]}})", "answers"},
      {R"({"SetNumeFirma": {"answers": [{"outs": [1]}], "messages": [{"empty": false}]}})", "messages"},
  };
  // A case that parses is itself a failure. A refused case must name both s.json and the expected
  // word.
  for (const auto& c : cases) {
    try {
      Scenario::Parse(c.json, "s.json");
      ADD_FAILURE() << c.json;
    } catch (const ScenarioError& e) {
      EXPECT_THAT(e.what(), HasSubstr("s.json")) << c.json;
      EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.json;
    }
  }
}

// A whole number that fits a LONG becomes VT_I4. 5000000000 does not fit, so it becomes VT_R8 like
// any fractional number.
TEST(ScenarioValues, EveryFormBecomesItsVariant) {
  using nlohmann::json;
  EXPECT_EQ(Scenario::ToVariant(json(7)).vt(), VT_I4);
  EXPECT_EQ(Scenario::ToVariant(json(4.6)).vt(), VT_R8);
  EXPECT_EQ(Scenario::ToVariant(json(5000000000LL)).vt(), VT_R8);
  EXPECT_EQ(Scenario::ToVariant(json("text")).vt(), VT_BSTR);
  EXPECT_EQ(Scenario::ToVariant(json(nullptr)).vt(), VT_NULL);
  EXPECT_EQ(Scenario::ToVariant(json::parse(R"({"empty": true})")).vt(), VT_EMPTY);

  // An lbound of 1 with three items gives bounds 1..3 (upper = lbound + count - 1). Because all
  // items are strings, the array holds BSTRs rather than VARIANTs.
  com::Variant one = Scenario::ToVariant(json::parse(R"({"lbound": 1, "items": ["a", "b", "c"]})"));
  ASSERT_EQ(one.vt(), VT_ARRAY | VT_BSTR);
  LONG low = 0, high = 0;
  SafeArrayGetLBound(one.Get().parray, 1, &low);
  SafeArrayGetUBound(one.Get().parray, 1, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 3);
  EXPECT_EQ(com::ReadTextList(one.Get()), (std::vector<std::string>{"a", "b", "c"}));

  // Items of mixed kinds give a VARIANT array. A plain JSON array starts at 0, so index 2 is the
  // null.
  com::Variant mixed = Scenario::ToVariant(json::parse(R"([ "a", 2, null ])"));
  ASSERT_EQ(mixed.vt(), VT_ARRAY | VT_VARIANT);
  com::Variant element;
  LONG index = 2;
  ASSERT_EQ(SafeArrayGetElement(mixed.Get().parray, &index, element.Out()), S_OK);
  EXPECT_EQ(element.vt(), VT_NULL);

  // With no items the upper bound is lbound - 1, here 0 - 1 = -1.
  com::Variant empty = Scenario::ToVariant(json::parse(R"({"lbound": 0, "items": []})"));
  SafeArrayGetUBound(empty.Get().parray, 1, &high);
  EXPECT_EQ(high, -1);

  // The dims [0,1] and [1,3] make 2 x 3 = 6 items. For the index {1, 2}, the offsets are 1 - 0 = 1
  // and 2 - 1 = 1, and 1 + 2 * 1 = 3 picks "d".
  com::Variant two = Scenario::ToVariant(json::parse(R"({"dims": [[0, 1], [1, 3]], "items": ["a","b","c","d","e","f"]})"));
  ASSERT_EQ(SafeArrayGetDim(two.Get().parray), 2u);
  LONG at[2] = {1, 2};  // dimension 1 varies fastest: element 3 of the items
  BSTR text = nullptr;
  ASSERT_EQ(SafeArrayGetElement(two.Get().parray, at, &text), S_OK);
  // Adopt takes ownership of the BSTR copy that SafeArrayGetElement returned, so it is freed.
  EXPECT_EQ(com::Bstr::Adopt(text).ToUtf8(), "d");
}

// The bounds sit at the ends of the LONG range. For example, lbound 2147483645 with three items
// ends exactly at 2147483647. In the 2-dimension case, the index {2147483647, -2147483647} has
// offsets 1 and 1, so 1 + 2 * 1 = 3 picks "d". The lowest value is written -2147483647 - 1 because
// 2147483648 does not fit an int, so negating that literal cannot serve in a LONG brace list.
TEST(ScenarioValues, ArraysReachBothEndsOfTheIndexRange) {
  using nlohmann::json;
  struct Case {
    const char* json;
    std::vector<LONG> at;  // dimension 1 first
    const char* item;
  } cases[] = {
      {R"({"lbound": 2147483645, "items": ["a", "b", "c"]})", {2147483647}, "c"},
      {R"({"lbound": -2147483648, "items": ["a", "b", "c"]})", {-2147483647 - 1}, "a"},
      {R"({"lbound": 2147483646, "items": ["a", 2]})", {2147483646}, "a"},
      {R"({"dims": [[2147483646, 2147483647], [-2147483648, -2147483647]], "items": ["a", "b", "c", "d"]})",
       {2147483647, -2147483647}, "d"},
      {R"({"dims": [[-2147483648, -2147483648], [2147483647, 2147483647]], "items": ["a"]})",
       {-2147483647 - 1, 2147483647}, "a"},
  };
  for (const Case& c : cases) {
    json value = json::parse(c.json);
    // What the file check accepts is what is built.
    Scenario::Parse(std::string(R"({"GetFirme": {"outs": [)") + c.json + "]}}", "s.json");
    com::Variant array = Scenario::ToVariant(value);
    ASSERT_TRUE(array.vt() & VT_ARRAY) << c.json;
    std::vector<LONG> at = c.at;
    com::Variant element;
    // All-string items give a BSTR array, read directly. The mixed case gives a VARIANT array,
    // whose element must still hold the BSTR.
    if (array.vt() == (VT_ARRAY | VT_BSTR)) {
      BSTR text = nullptr;
      ASSERT_EQ(SafeArrayGetElement(array.Get().parray, at.data(), &text), S_OK) << c.json;
      EXPECT_EQ(com::Bstr::Adopt(text).ToUtf8(), c.item) << c.json;
    } else {
      ASSERT_EQ(SafeArrayGetElement(array.Get().parray, at.data(), element.Out()), S_OK) << c.json;
      ASSERT_EQ(element.vt(), VT_BSTR) << c.json;
      EXPECT_EQ(com::BstrToUtf8(element.Get().bstrVal), c.item) << c.json;
    }
  }
}

// hr_ starts as E_FAIL, so a test that reads it before Open sees a failure. The destructor deletes
// the temporary file.
class ScenarioObjectTest : public ::testing::Test {
 protected:
  void Open(const std::string& json) {
    // The process id in the name keeps test processes that run at the same time from sharing a
    // file.
    path_ = std::filesystem::temp_directory_path() / ("vostel_scenario_" + std::to_string(::getpid()) + ".json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Create reads it.
    std::ofstream(path_) << json;
    Settings settings;
    settings.database = ":memory:";
    settings.scenario_file = path_.string();
    hr_ = VostelObject::Create(settings, nullptr, &object_);
  }
  ~ScenarioObjectTest() override { std::filesystem::remove(path_); }

  // Expects GetErori to succeed and returns its list as UTF-8 strings.
  std::vector<std::string> Messages() {
    com::Variant list;
    EXPECT_EQ(object_->GetErori(list.Out()), S_OK);
    return com::ReadTextList(list.Get());
  }

  std::filesystem::path path_;
  HRESULT hr_ = E_FAIL;
  com::ComPtr<IVostelObject> object_;
};

// The text stops after the key, so creation must fail, leave no object, and name the file in the
// error information.
TEST_F(ScenarioObjectTest, AFileThatDoesNotParseFailsTheCreationNamingIt) {
  Open("{ \"GetFirme\": ");
  EXPECT_TRUE(FAILED(hr_));
  EXPECT_FALSE(object_);
  EXPECT_THAT(ErrorDescription(), HasSubstr(path_.filename().string()));
}

// The first call gets outs 0 and two messages, and a second GetErori still returns them. The
// second answer gives no messages, so the list becomes empty. The third call repeats the last
// answer.
TEST_F(ScenarioObjectTest, ScriptedOperationsAnswerInTurnAndTheLastRepeats) {
  Open(R"({
    "SetNumeFirma": {"answers": [
      {"outs": [0], "messages": ["Firma este blocata", "Sunati la suport"]},
      {"outs": [1]}]}
  })");
  ASSERT_EQ(hr_, S_OK) << ErrorDescription();
  com::Bstr firm("Oricare");
  LONG status = -1;
  ASSERT_EQ(object_->SetNumeFirma(firm.Get(), &status), S_OK);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Firma este blocata", "Sunati la suport"}));
  EXPECT_EQ(Messages().size(), 2u) << "GetErori may be called again";
  ASSERT_EQ(object_->SetNumeFirma(firm.Get(), &status), S_OK);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(object_->SetNumeFirma(firm.Get(), &status), S_OK);
  EXPECT_EQ(status, 1);
}

// "0x80004005" comes back as E_FAIL with its description. The number -2147024809 comes back as
// E_INVALIDARG; it has no "error", yet some description is still set.
TEST_F(ScenarioObjectTest, AScriptedFailureCarriesItsErrorInformation) {
  Open(R"({"GetVanzari": {"hresult": "0x80004005", "error": "Baza de date a clientului este blocata"},
           "GetParteneri": {"hresult": -2147024809}})");
  ASSERT_EQ(hr_, S_OK) << ErrorDescription();
  LONG status = 0;
  com::Variant rows;
  EXPECT_EQ(object_->GetVanzari(&status, rows.Out()), E_FAIL);
  EXPECT_EQ(ErrorDescription(), "Baza de date a clientului este blocata");
  EXPECT_EQ(object_->GetParteneri(&status, rows.Out()), E_INVALIDARG);
  EXPECT_FALSE(ErrorDescription().empty());
}

// Covers each out form: an array with lbound 1, three scalars, an empty string, null, empty, a 2x1
// array, and a string out whose messages use the lbound-3 array form. SetNumeFirma is left
// unscripted.
TEST_F(ScenarioObjectTest, OutsOfEveryKindAndUnnamedOperationsKeepTheirLogic) {
  Open(R"({
    "GetFirme": {"outs": [{"lbound": 1, "items": ["Beta SA", "Alfa SRL"]}]},
    "GetVersiuni": {"outs": [4.6, 0.4, 1]},
    "GetNextPartID": {"outs": [0, ""]},
    "GetListaGest": {"outs": [0, null]},
    "GetUM": {"outs": [0, {"empty": true}]},
    "GetMonede": {"outs": [0, {"dims": [[0, 1], [0, 0]], "items": ["RON", "EUR"]}]},
    "GETRECEIVINGSTATUS": {"outs": ["0"], "messages": {"lbound": 3, "items": ["Receptie necunoscuta"]}}
  })");
  ASSERT_EQ(hr_, S_OK) << ErrorDescription();
  com::Variant list;
  ASSERT_EQ(object_->GetFirme(list.Out()), S_OK);
  EXPECT_EQ(com::ReadTextList(list.Get()), (std::vector<std::string>{"Beta SA", "Alfa SRL"}));
  double vm = 0, vs = 0;
  LONG status = 0;
  ASSERT_EQ(object_->GetVersiuni(&vm, &vs, &status), S_OK);
  EXPECT_DOUBLE_EQ(vm, 4.6);
  EXPECT_DOUBLE_EQ(vs, 0.4);
  EXPECT_EQ(status, 1);
  com::Bstr id;
  ASSERT_EQ(object_->GetNextPartID(&status, id.Out()), S_OK);
  EXPECT_EQ(id.ToUtf8(), "");
  ASSERT_EQ(object_->GetListaGest(&status, list.Out()), S_OK);
  EXPECT_EQ(list.vt(), VT_NULL);
  ASSERT_EQ(object_->GetUM(&status, list.Out()), S_OK);
  EXPECT_EQ(list.vt(), VT_EMPTY);
  ASSERT_EQ(object_->GetMonede(&status, list.Out()), S_OK);
  EXPECT_EQ(SafeArrayGetDim(list.Get().parray), 2u);
  com::Bstr a("R717359"), b("XL5"), c("a1589"), state;
  ASSERT_EQ(object_->GETRECEIVINGSTATUS(a.Get(), b.Get(), c.Get(), state.Out()), S_OK);
  EXPECT_EQ(state.ToUtf8(), "0");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Receptie necunoscuta"}));

  // Not named: the server's own logic, and its own messages again.
  com::Bstr unknown("Nu Exista SRL");
  // SetNumeFirma is not in the file, so the server's own logic answers from the in-memory store.
  // Its messages replace the scripted ones.
  ASSERT_EQ(object_->SetNumeFirma(unknown.Get(), &status), S_OK);
  EXPECT_EQ(status, 0);
  EXPECT_THAT(Messages(), ::testing::Contains(HasSubstr("Nu Exista SRL")));
}

// SendDocFile has no outs, so "messages" alone is a whole answer for it. For SetNumeFirma, the
// top-level messages serve each answer that gives none of its own: the first answer reports
// "Raspuns implicit", the second its own text.
TEST_F(ScenarioObjectTest, MessagesAloneAnswerAnOperationWithoutOutsAndStandBesideAnswersAsTheDefault) {
  Open(R"({
    "SendDocFile": {"messages": ["Fisier primit"]},
    "SetNumeFirma": {"messages": ["Raspuns implicit"],
                     "answers": [{"outs": [0]}, {"outs": [1], "messages": ["Raspuns propriu"]}]}
  })");
  ASSERT_EQ(hr_, S_OK) << ErrorDescription();
  // ToVariant builds the input: a 0-based array holding one string line.
  com::Variant lines = Scenario::ToVariant(nlohmann::json::parse(R"(["FACT;1"])"));
  ASSERT_EQ(object_->SendDocFile(lines.Get()), S_OK);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Fisier primit"}));
  com::Bstr firm("Oricare");
  LONG status = -1;
  ASSERT_EQ(object_->SetNumeFirma(firm.Get(), &status), S_OK);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Raspuns implicit"}));
  ASSERT_EQ(object_->SetNumeFirma(firm.Get(), &status), S_OK);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Raspuns propriu"}));
}

}  // namespace
}  // namespace server
