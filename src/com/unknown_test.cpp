/*
 * Tests the reference counting of com::ComPtr against FakeObject, whose refs count is 1 for the
 * fixture's own reference. It covers construction, Adopt and Attach, copy and move, Put for out
 * parameters, As and CopyTo. TearDown checks that the count is back to 1 after each test, so every
 * reference a test takes must be released, either by holders leaving scope or by hand.
 */
#include "com/unknown.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "com/fake_object_test.h"

namespace {

using com::ComPtr;
using com::testing::FakeObject;

// Upcasts are implicit; the other direction needs QueryInterface.
static_assert(std::is_constructible_v<ComPtr<IUnknown>, ComPtr<IDispatch>>);
// A ComPtr<IDispatch> cannot be built from a ComPtr<IUnknown>, and the raw-pointer constructor is
// explicit, so no pointer silently becomes an owning holder.
static_assert(!std::is_constructible_v<ComPtr<IDispatch>, ComPtr<IUnknown>>);
static_assert(!std::is_convertible_v<IDispatch*, ComPtr<IDispatch>>);

class ComPtrTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(object_.refs, 1u) << "reference leaked or over-released"; }
  FakeObject object_;
};

TEST_F(ComPtrTest, ConstructionFromRawPointerAddsAReferenceAndAdoptDoesNot) {
  {
    ComPtr<IDispatch> shared(&object_);
    EXPECT_EQ(object_.refs, 2u);
    // The manual AddRef stands for a reference the caller owned; Adopt takes it over without
    // adding one, so refs goes from 2 to 3.
    object_.AddRef();
    ComPtr<IDispatch> adopted = ComPtr<IDispatch>::Adopt(&object_);
    EXPECT_EQ(object_.refs, 3u);
    object_.AddRef();
    ComPtr<IDispatch> attached;
    attached.Attach(&object_);
    EXPECT_EQ(object_.refs, 4u);
  }
}

TEST_F(ComPtrTest, CopyAddsMoveTransfersResetReleases) {
  ComPtr<IDispatch> a(&object_);
  ComPtr<IDispatch> b = a;
  EXPECT_EQ(object_.refs, 3u);
  ComPtr<IUnknown> c = std::move(b);
  EXPECT_FALSE(b);
  EXPECT_EQ(object_.refs, 3u);
  c = a;  // different holder, same object: one more, one less
  EXPECT_EQ(object_.refs, 3u);
  // Self-assignment copies into a temporary before swapping: the count goes up to 4, then back to
  // 3 when the temporary releases.
  c = c;
  EXPECT_EQ(object_.refs, 3u);
  c.Reset();
  a = nullptr;
  EXPECT_EQ(object_.refs, 1u);
  EXPECT_TRUE(a == nullptr);
}

TEST_F(ComPtrTest, PutReleasesTheOldReferenceForAnOutParameter) {
  ComPtr<IDispatch> p(&object_);
  // Put releases the reference p held first, so the slot is null and refs is back to 1 before any
  // callee writes into it.
  IDispatch** slot = p.Put();
  EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(object_.refs, 1u);
  // QueryInterface writes through PutVoid and adds the reference that p now owns; p's destructor
  // releases it before TearDown runs.
  ASSERT_EQ(object_.QueryInterface(IID_IDispatch, p.PutVoid()), S_OK);
  EXPECT_EQ(p.Get(), &object_);
  EXPECT_EQ(object_.refs, 2u);
}

TEST_F(ComPtrTest, AsQueriesAndCopyToHandsOutAReference) {
  ComPtr<IUnknown> unknown(static_cast<IUnknown*>(&object_));
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(unknown.As(&dispatch, IID_IDispatch), S_OK);
  EXPECT_EQ(dispatch.Get(), &object_);
  // As adds one reference for dispatch: the fixture, unknown and dispatch make 3.
  EXPECT_EQ(object_.refs, 3u);
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(unknown.As(&factory, IID_IClassFactory), E_NOINTERFACE);
  EXPECT_FALSE(factory);
  ComPtr<IUnknown> empty;
  // An empty source still empties the target, which had held a reference, so refs drops to 2.
  EXPECT_EQ(empty.As(&dispatch, IID_IDispatch), E_POINTER);
  EXPECT_FALSE(dispatch);

  IUnknown* out = nullptr;
  EXPECT_EQ(unknown.CopyTo(&out), S_OK);
  EXPECT_EQ(object_.refs, 3u);
  out->Release();
  EXPECT_EQ(unknown.CopyTo(nullptr), E_POINTER);

  // Detach hands over unknown's reference without releasing it, so refs stays at 2 until the
  // manual Release below.
  IUnknown* detached = unknown.Detach();
  EXPECT_FALSE(unknown);
  EXPECT_EQ(object_.refs, 2u);
  detached->Release();
}

}  // namespace
