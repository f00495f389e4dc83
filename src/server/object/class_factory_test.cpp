#include "server/object/class_factory.h"

#include <gtest/gtest.h>

#include "com/com.h"

namespace server {
namespace {

Settings MemorySettings() {
  Settings s;
  s.database = ":memory:";
  return s;
}

// Whether the module is in use at each step of a client's life, for the two
// ways of counting: a library must stay loaded while its factory lives; a
// local server must see "not in use" once its last object and lock are gone,
// although its factory stays registered.
TEST(ClassFactory, CountsTheModuleUsageItIsToldTo) {
  struct Case {
    ClassFactory::Counting counting;
    bool withFactoryOnly;
  };
  for (const Case& c : {Case{ClassFactory::Counting::FactoryObjectsAndLocks, true},
                        Case{ClassFactory::Counting::ObjectsAndLocks, false}}) {
    SCOPED_TRACE(c.withFactoryOnly ? "factory counts" : "factory does not count");
    ModuleUsage usage;
    auto factory = com::ComPtr<IClassFactory>::Adopt(new ClassFactory(&usage, MemorySettings, nullptr, c.counting));
    EXPECT_EQ(usage.InUse(), c.withFactoryOnly);
    {
      com::ComPtr<IVostelObject> object;
      ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVostelObject, object.PutVoid()), S_OK);
      EXPECT_TRUE(usage.InUse());
    }
    EXPECT_EQ(usage.InUse(), c.withFactoryOnly);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_TRUE(usage.InUse());
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(usage.InUse(), c.withFactoryOnly);
    factory.Reset();
    EXPECT_FALSE(usage.InUse());
  }
}

// A local server learns of its last object through its own ModuleUsage.
TEST(ClassFactory, TheLastObjectGoneReachesAnOverriddenUsage) {
  struct Watching final : ModuleUsage {
    void Remove() override {
      ModuleUsage::Remove();
      if (!InUse()) ++idle;
    }
    int idle = 0;
  } usage;
  auto factory = com::ComPtr<IClassFactory>::Adopt(
      new ClassFactory(&usage, MemorySettings, nullptr, ClassFactory::Counting::ObjectsAndLocks));
  com::ComPtr<IVostelObject> first, second;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVostelObject, first.PutVoid()), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVostelObject, second.PutVoid()), S_OK);
  first.Reset();
  EXPECT_EQ(usage.idle, 0);
  second.Reset();
  EXPECT_EQ(usage.idle, 1);
}

}  // namespace
}  // namespace server
