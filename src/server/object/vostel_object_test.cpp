/*
 * Exercises VostelObject through its COM interface, using an in-memory store and a per-test
 * documents folder holding the sample comanda.ini. The fixture's Call builds a CallFrame for an
 * interface position, loads each In as text, long or string array, and calls through the vtable;
 * Messages reads the list from position 7. The tests check that handlers cover exactly the used
 * operations with matching parameter kinds. They also replay the console's sample sequence, whose
 * later steps depend on earlier uploads, and probe malformed lists, null and huge texts, the
 * forwarding to automation, error-information support and the documents-folder limit of
 * GetDocFromFile.
 */
#include "server/object/vostel_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <set>
#include <sstream>

#include "com/com.h"
#include "server/logic/doc_file.h"
#include "server/logic/sample_records_test.h"
#include "vostel/operations.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The file is read in binary mode, so DecodeText sees the raw bytes before the text is split into
// lines.
std::vector<std::string> Sample(const std::string& name) {
  std::ifstream in(std::string(VOSTEL_SAMPLES_DIR) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return SplitLines(DecodeText(bytes.str()));
}

// The description of the calling thread's error information.
std::string ErrorDescription() { return com::TakeErrorDescription(); }

// One input of a call, as the console builds it.
struct In {
  // The implicit constructors let the step table write {"text"}, {2024, 12} or a vector directly.
  // A string literal picks the const char* overload, not int or the vector.
  enum Kind { Text, Long, List } kind;
  std::string text;
  LONG number = 0;
  std::vector<std::string> list;
  In(const char* t) : kind(Text), text(t) {}
  In(std::string t) : kind(Text), text(std::move(t)) {}
  In(int n) : kind(Long), number(n) {}
  In(std::vector<std::string> l) : kind(List), list(std::move(l)) {}
};

class ObjectTest : public ::testing::Test {
 protected:
  ObjectTest() {
    // The folder name includes the process id and the test name, so concurrent runs and separate
    // tests never share a folder. remove_all clears anything left over from an earlier run.
    documents_ = fs::temp_directory_path() / ("vostel_object_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(documents_);
    fs::create_directories(documents_ / "c");
    // The later GetDocFromFile steps expect c:\comanda.ini and C:/comanda.ini to be found, and the
    // copy is placed under the c subfolder.
    fs::copy_file(std::string(VOSTEL_SAMPLES_DIR) + "/comanda.ini", documents_ / "c" / "comanda.ini");
  }
  ~ObjectTest() override { fs::remove_all(documents_); }

  void Open(std::string scenario = "", std::shared_ptr<Automation> automation = nullptr) {
    Settings settings;
    // Each Open uses an in-memory database, so no store state carries over between tests.
    settings.database = ":memory:";
    settings.folders.documents = documents_;
    settings.scenario_file = std::move(scenario);
    // A failed ASSERT inside this void helper returns only from Open; the calling test keeps
    // running.
    ASSERT_EQ(VostelObject::Create(settings, nullptr, &object_, std::move(automation)), S_OK) << ErrorDescription();
  }

  // The dispatch identifier of GetFirme, asked for under `iid`.
  HRESULT IdOfGetFirme(REFIID iid, DISPID* id) {
    // A wide, null-terminated name spelled out one character at a time, as GetIDsOfNames expects
    // OLECHAR strings.
    OLECHAR name[] = {'G', 'e', 't', 'F', 'i', 'r', 'm', 'e', 0};
    LPOLESTR names[] = {name};
    return object_->GetIDsOfNames(iid, names, 1, 0, id);
  }

  // Calls the operation at `position` through the interface's vtable.
  HRESULT Call(int position, const std::vector<In>& ins, vostel::CallFrame** out = nullptr) {
    // Frames are kept in frames_, so the pointer handed back through out stays valid for the rest
    // of the test. The frame's parameter layout comes from the operation table at that position.
    frames_.push_back(std::make_unique<vostel::CallFrame>(*vostel::FindOperation(position)));
    vostel::CallFrame& frame = *frames_.back();
    // Inputs load at frame indices 0 to n-1, so ins must give the in-parameters in order.
    for (size_t i = 0; i < ins.size(); ++i) {
      switch (ins[i].kind) {
        case In::Text: {
          com::Bstr text(ins[i].text);
          frame.Load(i, text.Get());
          break;
        }
        case In::Long:
          frame.Load(i, ins[i].number);
          break;
        case In::List:
          frame.Load(i, com::MakeStringArray(ins[i].list).Get());
          break;
      }
    }
    if (out) *out = &frame;
    // CallThrough goes through the interface's vtable, so HandleCall's locking and error mapping
    // run just as they do for a console call.
    return vostel::CallThrough(object_.Get(), frame);
  }

  std::vector<std::string> Messages() {
    vostel::CallFrame* f;
    // Position 7 takes no ins, so its list out is at frame index 0.
    EXPECT_EQ(Call(7, {}, &f), S_OK);
    return com::ReadTextList((*f)[0]);
  }

  fs::path documents_;
  com::ComPtr<IVostelObject> object_;
  std::vector<std::unique_ptr<vostel::CallFrame>> frames_;
};

// For each handler reported by HandledOperations, the position must exist in the operation table,
// be marked used, list the same parameter kinds in order and appear only once. The handled set
// must equal the used set of 96 positions.
TEST(Handlers, CoverExactlyTheUsedOperationsWithTheirParameterKinds) {
  std::set<int> handled;
  for (const HandlerInfo& h : HandledOperations()) {
    const vostel::OperationInfo* op = vostel::FindOperation(h.position);
    ASSERT_NE(op, nullptr) << h.position;
    EXPECT_TRUE(op->used) << op->name;
    std::vector<vostel::ParamKind> expected;
    for (const auto& p : op->params) expected.push_back(p.kind);
    EXPECT_EQ(h.kinds, expected) << op->name;
    EXPECT_TRUE(handled.insert(h.position).second) << "twice: " << op->name;
  }
  std::set<int> used;
  for (const auto& op : vostel::Operations())
    if (op.used) used.insert(op.position);
  EXPECT_EQ(handled, used);
  EXPECT_EQ(used.size(), 96u);
}

TEST_F(ObjectTest, UnusedPositionsAnswerNotImplementedWithADescription) {
  Open();
  for (const auto& op : vostel::Operations()) {
    if (op.used) continue;
    // Called without inputs: Dispatch rejects an unhandled position before any argument is read,
    // and the description names the position.
    EXPECT_EQ(Call(op.position, {}), E_NOTIMPL) << op.position;
    EXPECT_THAT(ErrorDescription(), HasSubstr(std::to_string(op.position)));
  }
}

// What a call must answer for the console's sample inputs.
enum class Expect {
  Ok,             // S_OK, nothing more to look at
  Rows,           // status 0 and at least one row
  List,           // the first out is an array of at least one element
  NonZero,        // the first out is not 0
  Zero,           // the first out is 0
  One,            // the first out is exactly 1
  Count,          // the first out equals `count`
  StatusAndText,  // status 0 and a non-empty text
  Versions,       // two versions and a non-zero status
  Exists,         // status 0 and the flag set
  History,        // status 0 and a count above 0
  Line,           // a non-empty line
  NotZeroText,    // a text other than "0"
};

struct Step {
  int position;
  std::vector<In> ins;
  Expect expect;
  // Read only for Expect::Count.
  int count = 0;
};

// The shared sample partner fields joined with semicolons, as position 30 expects one record per
// text.
std::string AddpartRecord() { return Join(testing::GoodPartnerFields(), ';'); }

std::string ModificaPartRecord() {
  return "MP;Magazinul Popular;R123456;Arad;Str. Mare nr. 1;257111;Ionescu Vasile;;;1;J02-12-34;Client nou;"
         "DEL~DEL~DEL;Ana~Dan~Ion;Arad~Arad~Arad;101~102~103;30;Mag. Centru~Mag. Gara~Mag. Nord;"
         "Str. A nr. 1~Str. B nr. 2~Str. C nr. 3;12345~1234~5678;Arad~Lipova~Ineu;1~1~1;VEST;AR~AR~AR;AR;PF";
}

// One receiving line, sent wrapped in a one-element list by steps 89 and 103.
const std::string kReceiving = "1;RO123456;36925845;0908190349;2.0000;Buc;1;1;1;;";

// Order matters, because all steps run on one object. Positions 3 and 4 set the company name and
// the year and month first. Each upload at 5 is followed by its check and import, and the expected
// counts (for example 3 after facturi.txt) depend on the uploaded file. The later queries read
// what the imports stored.
std::vector<Step> ConsoleSteps() {
  return {
      {1, {}, Expect::List},
      {2, {"Agromec Banat SA"}, Expect::List},
      {3, {"Agromec Banat SA"}, Expect::One},
      {4, {2024, 12}, Expect::One},
      {166, {"15.12.2024"}, Expect::Ok},
      {5, {Sample("facturi.txt")}, Expect::Ok},
      {6, {}, Expect::NonZero},
      {8, {}, Expect::Count, 3},
      {7, {}, Expect::List},
      {5, {Sample("comenzi.txt")}, Expect::Ok},
      {32, {}, Expect::NonZero},
      {31, {}, Expect::Count, 2},
      {5, {Sample("incasari.txt")}, Expect::Ok},
      {79, {}, Expect::NonZero},
      {80, {}, Expect::Count, 2},
      {5, {Sample("BonConsum_293.txt")}, Expect::Ok},
      {66, {}, Expect::NonZero},
      {67, {}, Expect::Count, 1},
      {5, {Sample("transfer_505.txt")}, Expect::Ok},
      {82, {}, Expect::NonZero},
      {83, {}, Expect::Count, 1},
      {5, {Sample("retur.txt")}, Expect::Ok},
      {84, {}, Expect::NonZero},
      {85, {}, Expect::Count, 2},
      {5, {Sample("monetar.txt")}, Expect::Ok},
      {96, {}, Expect::NonZero},
      {97, {}, Expect::Count, 1},
      {5, {Sample("NC.TXT")}, Expect::Ok},
      {108, {}, Expect::NonZero},
      {109, {}, Expect::Count, 1},
      {5, {Sample("PLATI.TXT")}, Expect::Ok},
      {119, {}, Expect::NonZero},
      {120, {}, Expect::Count, 1},
      {9, {}, Expect::Rows},
      {12, {"RO 1234567"}, Expect::Rows},
      {13, {}, Expect::Rows},
      {14, {"RO 1234567"}, Expect::Rows},
      {15, {}, Expect::Rows},
      {19, {}, Expect::NonZero},
      {20, {"ART1", "CLI"}, Expect::Rows},
      {21, {}, Expect::Rows},
      {22, {}, Expect::Rows},
      {23, {}, Expect::Rows},
      {25, {}, Expect::Rows},
      {27, {}, Expect::Rows},
      {29, {2001, 1, 2004, 2, 0}, Expect::Rows},
      {30, {AddpartRecord()}, Expect::NonZero},
      {38, {}, Expect::Versions},
      {45, {"1529", 3333, 2004, 2}, Expect::Rows},
      {46, {"3", "1529", 3333, 4}, Expect::Rows},
      {47, {"c:\\comanda.ini"}, Expect::NonZero},
      {48, {}, Expect::StatusAndText},
      {49, {502, 2004, 2}, Expect::History},
      {50, {}, Expect::Line},
      {168, {165843}, Expect::Ok},
      {51, {}, Expect::Rows},
      {52, {}, Expect::Rows},
      {53, {}, Expect::Rows},
      {55, {}, Expect::Rows},
      {56, {}, Expect::Rows},
      {57, {}, Expect::Rows},
      {58, {"MRF"}, Expect::Ok},
      {59, {}, Expect::Rows},
      {60, {10}, Expect::Rows},
      {61, {17, 10}, Expect::Rows},
      {62, {23}, Expect::Rows},
      {63, {2, 11}, Expect::Rows},
      {68, {}, Expect::Rows},
      {69, {0}, Expect::Ok},
      {70, {}, Expect::Rows},
      {77, {"trez", "C", 445}, Expect::Exists},
      {78, {}, Expect::Rows},
      {81, {}, Expect::Rows},
      {87, {}, Expect::Rows},
      {88, {"3781;1;;0;BUC;1;9"}, Expect::Zero},
      {89, {std::vector<std::string>{kReceiving}}, Expect::NonZero},
      {90, {"R717359", "XL5", "a1589"}, Expect::NotZeroText},
      {91, {"BUC"}, Expect::Rows},
      {92, {std::vector<std::string>{";1;2009-08-19 04:06:35.06;1;36925845;0908190349;2.0000;"}}, Expect::NonZero},
      {93, {"DEP"}, Expect::Rows},
      {94,
       {std::vector<std::string>{"XL5-2;222;SSS1;1;Buc;DEP;1", "XL5-2;222;SSS2;1;Buc;DEP;1",
                                 "XL5-2;222;SSS4;1;Buc;DEP;1"}},
       Expect::NonZero},
      {98, {}, Expect::Rows},
      {102, {}, Expect::Rows},
      {103, {std::vector<std::string>{kReceiving}}, Expect::NonZero},
      {104, {}, Expect::Rows},
      {105, {}, Expect::Rows},
      {106, {}, Expect::Rows},
      {107, {}, Expect::Rows},
      {110, {"11.07.2010 14:30:36"}, Expect::Rows},
      {111, {ModificaPartRecord()}, Expect::NonZero},
      {112, {}, Expect::Rows},
      {114, {std::vector<std::string>{"23;06.04.2011;11111;10", "24;06.04.2011;22222;11"}}, Expect::NonZero},
      {115, {}, Expect::Rows},
      {116, {6231}, Expect::Rows},
      {117, {16}, Expect::Rows},
      {118, {2011, 7, 1, 0, "111"}, Expect::List},
      {121, {}, Expect::Rows},
      {123, {"111;222;;;"}, Expect::Zero},
      {127, {2013, 2}, Expect::Rows},
      {128, {2013, 1, 2013, 1}, Expect::Rows},
      {148, {798, "NIR", 305, std::vector<std::string>{"1;1;23"}}, Expect::One},
      {169, {}, Expect::Rows},
      {36, {"CodFiscal"}, Expect::Ok},
      {37, {"CodIntern"}, Expect::Ok},
  };
}

// One object for the whole sequence, so each step sees the state the earlier ones left. The seen
// set then has to cover every used position.
TEST_F(ObjectTest, EveryUsedOperationAnswersTheConsolesSampleInputsFromTheSeededStore) {
  Open();
  std::set<int> seen;
  for (const Step& step : ConsoleSteps()) {
    const std::string name(vostel::FindOperation(step.position)->name);
    seen.insert(step.position);
    vostel::CallFrame* f = nullptr;
    HRESULT hr = Call(step.position, step.ins, &f);
    ASSERT_EQ(hr, S_OK) << name << ": " << ErrorDescription();
    // out(n) goes through OutIndex, so the n-th out is found however many ins come before it.
    auto out = [&](int n) -> const VARIANT& { return (*f)[f->OutIndex(n)]; };
    // gtest evaluates a streamed message only when the expectation fails, so this extra GetErori
    // call runs only for failing steps.
    auto context = [&] { return name + " " + ::testing::PrintToString(Messages()); };
    switch (step.expect) {
      case Expect::Ok:
        break;
      case Expect::Rows:
        EXPECT_EQ(out(0).lVal, 0) << context();
        EXPECT_FALSE(com::ReadTextList(out(1)).empty()) << context();
        break;
      case Expect::List:
        EXPECT_FALSE(com::ReadTextList(out(0)).empty()) << context();
        break;
      case Expect::NonZero:
        EXPECT_NE(out(0).lVal, 0) << context();
        break;
      case Expect::Zero:
        EXPECT_EQ(out(0).lVal, 0) << context();
        break;
      case Expect::One:
        EXPECT_EQ(out(0).lVal, 1) << context();
        break;
      case Expect::Count:
        EXPECT_EQ(out(0).lVal, step.count) << context();
        break;
      case Expect::StatusAndText:
        EXPECT_EQ(out(0).lVal, 0) << context();
        EXPECT_FALSE(com::BstrToUtf8(out(1).bstrVal).empty()) << context();
        break;
      case Expect::Versions:
        // The status is the third out, after the server and store versions.
        EXPECT_NE(out(2).lVal, 0) << context();
        EXPECT_GT(out(0).dblVal, 0) << context();
        EXPECT_GT(out(1).dblVal, 0) << context();
        break;
      case Expect::Exists:
        EXPECT_EQ(out(0).lVal, 0) << context();
        EXPECT_NE(out(1).lVal, 0) << context();
        break;
      case Expect::History:
        EXPECT_EQ(out(0).lVal, 0) << context();
        EXPECT_GT(out(1).lVal, 0) << context();
        break;
      case Expect::Line:
        EXPECT_FALSE(com::BstrToUtf8(out(1).bstrVal).empty()) << context();
        break;
      case Expect::NotZeroText:
        EXPECT_NE(com::BstrToUtf8(out(0).bstrVal), "0") << context();
        break;
    }
  }
  std::set<int> used;
  for (const auto& op : vostel::Operations())
    if (op.used) used.insert(op.position);
  EXPECT_EQ(seen, used) << "the table must call every operation the console uses";
}

TEST_F(ObjectTest, ListArgumentsOfAnyBoundsAndVariantElementsAreRead) {
  Open();
  // Bounds 5..6, elements VT_VARIANT holding strings.
  com::SafeArray array = com::SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{2, 5}});
  for (LONG i = 5; i <= 6; ++i) {
    com::Variant line(i == 5 ? "# un comentariu" : "CMD;8500;10.12.2024;502;ART1;5;32.50");
    ASSERT_EQ(array.Put(i, &line.Get()), S_OK);
  }
  com::Variant upload(std::move(array));
  vostel::CallFrame frame(*vostel::FindOperation(5));
  frame.Load(0, upload.Get());
  // The upload goes through a hand-built frame because In cannot express custom bounds or
  // VT_VARIANT elements.
  ASSERT_EQ(vostel::CallThrough(object_.Get(), frame), S_OK);
  ASSERT_EQ(Call(3, {"Agromec Banat SA"}), S_OK);
  ASSERT_EQ(Call(4, {2024, 12}), S_OK);
  vostel::CallFrame* check;
  ASSERT_EQ(Call(32, {}, &check), S_OK);
  // (*check)[0] is the first out because position 32 takes no ins. A non-zero value shows the
  // uploaded line was read.
  EXPECT_NE((*check)[0].lVal, 0) << ::testing::PrintToString(Messages());
}

// Arguments that are no list of texts.
com::Variant NotAList(int which) {
  // Five shapes: a plain long, VT_NULL, an array of longs, a variant array holding VT_NULL, and a
  // two-dimensional BSTR array.
  switch (which) {
    case 0: return com::Variant(LONG{7});
    case 1: {
      com::Variant v;
      v.Get().vt = VT_NULL;
      return v;
    }
    case 2: {
      com::SafeArray numbers = com::SafeArray::CreateVector(VT_I4, 0, 2);
      return com::Variant(std::move(numbers));
    }
    case 3: {
      com::SafeArray nulls = com::SafeArray::CreateVector(VT_VARIANT, 0, 1);
      com::Variant null;
      null.Get().vt = VT_NULL;
      nulls.Put(0, &null.Get());
      return com::Variant(std::move(nulls));
    }
    default:
      return com::Variant(com::SafeArray::Create(VT_BSTR, {SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}}));
  }
}

// Each shape is sent to position 5, which has no outcome, and to position 89, which returns
// int32_t. This drives both branches of Handle's catch for a bad list.
TEST_F(ObjectTest, BadListArgumentsAreRefusedWithAMessageOrAnInvalidArgumentError) {
  Open();
  ASSERT_EQ(Call(3, {"Agromec Banat SA"}), S_OK);
  for (int which = 0; which < 5; ++which) {
    com::Variant bad = NotAList(which);
    // No outcome: a failure HRESULT with a description.
    vostel::CallFrame upload(*vostel::FindOperation(5));
    upload.Load(0, bad.Get());
    EXPECT_EQ(vostel::CallThrough(object_.Get(), upload), E_INVALIDARG) << which;
    EXPECT_FALSE(ErrorDescription().empty()) << which;
    // An outcome: refused with a message.
    vostel::CallFrame submit(*vostel::FindOperation(89));
    submit.Load(0, bad.Get());
    EXPECT_EQ(vostel::CallThrough(object_.Get(), submit), S_OK) << which;
    // submit[1] is the first out, because position 89 has a single in-parameter.
    EXPECT_EQ(submit[1].lVal, 0) << which;
    EXPECT_FALSE(Messages().empty()) << which;
  }
}

TEST_F(ObjectTest, ValuesWithoutAnOutcomeFailWithInvalidArgumentAndADescription) {
  Open();
  ASSERT_EQ(Call(3, {"Agromec Banat SA"}), S_OK);
  // Each value is rejected by the session, which makes HandleCall return E_INVALIDARG with the
  // rejected text in the description.
  EXPECT_EQ(Call(58, {"Edit2"}), E_INVALIDARG);
  EXPECT_THAT(ErrorDescription(), HasSubstr("Edit2"));
  EXPECT_EQ(Call(37, {"CodFiscal"}), E_INVALIDARG);
  EXPECT_THAT(ErrorDescription(), HasSubstr("CodFiscal"));
  // Only the HRESULT is checked for the negative number.
  EXPECT_EQ(Call(168, {-5}), E_INVALIDARG);
}

TEST_F(ObjectTest, NullAndHugeTextsAreAnsweredNotCrashedOn) {
  Open();
  vostel::CallFrame frame(*vostel::FindOperation(3));
  // A null BSTR is loaded directly because In cannot express it. Position 3 must answer S_OK with
  // 0 rather than fail.
  frame.Load(0, BSTR{nullptr});
  ASSERT_EQ(vostel::CallThrough(object_.Get(), frame), S_OK);
  EXPECT_EQ(frame[1].lVal, 0);
  ASSERT_EQ(Call(3, {"Agromec Banat SA"}), S_OK);
  vostel::CallFrame* f;
  // 1 << 20 gives 1048576 separators, which must be refused with 0 and a message, not crash the
  // call.
  ASSERT_EQ(Call(30, {std::string(1 << 20, ';')}, &f), S_OK);
  EXPECT_EQ((*f)[1].lVal, 0);
  EXPECT_FALSE(Messages().empty());
  // Unpaired surrogates arrive as replacement characters.
  com::Bstr broken(std::u16string_view(u"\xD800x"));
  vostel::CallFrame odd(*vostel::FindOperation(12));
  odd.Load(0, broken.Get());
  ASSERT_EQ(vostel::CallThrough(object_.Get(), odd), S_OK);
  EXPECT_EQ(odd[1].lVal, 1);
}

// Stands in for the platform's type information: records what reached it.
class RecordingAutomation final : public Automation {
 public:
  // Fixed answers let the test tell automation results from FrameObject's: a count of 1 and every
  // id 42. Invoke records its target and id, then fails with DISP_E_EXCEPTION.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_UNEXPECTED; }
  HRESULT GetIDsOfNames(LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) ids[i] = 42;
    return S_OK;
  }
  HRESULT Invoke(IVostelObject* self, DISPID id, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    invokedOn = self;
    invokedId = id;
    return DISP_E_EXCEPTION;
  }
  IVostelObject* invokedOn = nullptr;
  DISPID invokedId = 0;
};

TEST_F(ObjectTest, CallsByNameGoToTheAutomationOnTheObjectItself) {
  auto automation = std::make_shared<RecordingAutomation>();
  Open("", automation);
  UINT count = 0;
  EXPECT_EQ(object_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  DISPID id = 0;
  EXPECT_EQ(IdOfGetFirme(IID_NULL, &id), S_OK);
  EXPECT_EQ(id, 42);
  DISPPARAMS none{};
  // A null result, exception and argError are passed, so the automation is reached even with no
  // output slots.
  EXPECT_EQ(object_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(automation->invokedOn, object_.Get());
  EXPECT_EQ(automation->invokedId, 1);
  // Any interface identifier but IID_NULL is refused before the automation sees it.
  automation->invokedOn = nullptr;
  EXPECT_EQ(object_->Invoke(1, IID_IVostelObject, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(IdOfGetFirme(IID_IDispatch, &id), DISP_E_UNKNOWNINTERFACE);
  // invokedOn stays null, which shows that neither refused call reached the automation.
  EXPECT_EQ(automation->invokedOn, nullptr);
}

TEST_F(ObjectTest, WithoutAutomationNoNameIsKnownAndErrorInformationIsPromised) {
  Open();
  UINT count = 7;
  EXPECT_EQ(object_->GetTypeInfoCount(&count), S_OK);
  // Without automation the FrameObject answers: no type information and no known names.
  EXPECT_EQ(count, 0u);
  DISPID id = 0;
  EXPECT_EQ(IdOfGetFirme(IID_NULL, &id), DISP_E_UNKNOWNNAME);

  com::ComPtr<ISupportErrorInfo> support;
  // The query goes through VostelObject's QueryInterface override, the only path that yields
  // ISupportErrorInfo.
  ASSERT_EQ(object_.As(&support, IID_ISupportErrorInfo), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVostelObject), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  // The same object behind both interfaces.
  com::ComPtr<IVostelObject> back;
  ASSERT_EQ(support.As(&back, IID_IVostelObject), S_OK);
  // Querying back from the ISupportErrorInfo pointer must give the identical IVostelObject
  // pointer.
  EXPECT_EQ(back.Get(), object_.Get());
}

TEST_F(ObjectTest, GetDocFromFileReadsOnlyInsideTheDocumentsFolder) {
  Open();
  vostel::CallFrame* f;
  // A path climbing out with .. is refused with 0, and a message mentions the .. part.
  ASSERT_EQ(Call(47, {"c:\\..\\etc\\passwd"}, &f), S_OK);
  EXPECT_EQ((*f)[1].lVal, 0);
  EXPECT_THAT(Messages(), ::testing::Contains(HasSubstr("..")));
  ASSERT_EQ(Call(47, {"/etc/passwd"}, &f), S_OK);
  EXPECT_EQ((*f)[1].lVal, 0);
  // A drive-letter path with forward slashes is accepted and finds the comanda.ini copied by the
  // fixture.
  ASSERT_EQ(Call(47, {"C:/comanda.ini"}, &f), S_OK);
  EXPECT_NE((*f)[1].lVal, 0);
}

}  // namespace
}  // namespace server
