#include "COMMON/inc/SharedPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {
    explicit Derived(int* destroyed) : destroyed_(destroyed) {}
    ~Derived() override { ++*destroyed_; }
    int* destroyed_;
};

TEST(SharedPtrTest, SharesAndDestroysOnceThroughTheVirtualDestructor) {
    int destroyed = 0;
    {
        Common::shared_ptr<Base> a(new Derived(&destroyed));
        Common::shared_ptr<Base> b = a;
        EXPECT_EQ(a.UseCount(), 2);
        EXPECT_EQ(a, b);
        b = a;  // sharing already: count unchanged
        EXPECT_EQ(a.UseCount(), 2);
        b.Reset();
        EXPECT_EQ(a.UseCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SharedPtrTest, EmptyHandlesAndCasts) {
    Common::shared_ptr<Base> empty;
    Common::shared_ptr<Base> fromNull(static_cast<Base*>(nullptr));
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty, fromNull);
    EXPECT_EQ(empty, nullptr);

    int destroyed = 0;
    Common::shared_ptr<Derived> derived(new Derived(&destroyed));
    Common::shared_ptr<Base> base = derived;
    EXPECT_EQ(Common::DynamicPointerCast<Derived>(base), derived);
    Common::shared_ptr<Base> plain(new Base);
    EXPECT_TRUE(Common::DynamicPointerCast<Derived>(plain).IsNull());

    Common::weak_ptr<Base> weak(base);
    EXPECT_EQ(weak.Lock(), derived);
    base.Reset();
    derived.Reset();
    EXPECT_TRUE(weak.Expired());
    EXPECT_EQ(destroyed, 1);
}

TEST(SharedPtrTest, CopiesOnSeveralThreadsKeepTheCount) {
    int destroyed = 0;
    Common::shared_ptr<Base> shared(new Derived(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                Common::shared_ptr<Base> copy = shared;
                copy.Reset();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared.UseCount(), 1);
    shared.Reset();
    EXPECT_EQ(destroyed, 1);
}

// A base without a virtual destructor: the handle still deletes the object as the class it was
// built from.
struct PlainBase {
    int tag = 0;
};
struct PlainDerived : PlainBase {
    explicit PlainDerived(int* destroyed) : destroyed_(destroyed) {}
    ~PlainDerived() { ++*destroyed_; }
    int* destroyed_;
};

// An object that hands out handles on itself, built through a base with a virtual destructor.
struct SelfSharing : Base, std::enable_shared_from_this<SelfSharing> {};

TEST(SharedPtrTest, BuiltThroughABaseDeletesAsTheClassBuiltAndKeepsSelfHandles) {
    int destroyed = 0;
    {
        Common::shared_ptr<PlainBase> built(new PlainDerived(&destroyed));
        Common::shared_ptr<PlainBase> reset;
        reset.Reset(new PlainDerived(&destroyed));
    }
    EXPECT_EQ(destroyed, 2);

    {
        Common::shared_ptr<Base> viaBase(new Derived(&destroyed));
        viaBase.Reset(new Derived(&destroyed));
        EXPECT_EQ(destroyed, 3);
    }
    EXPECT_EQ(destroyed, 4);

    auto* self = new SelfSharing;
    Common::shared_ptr<Base> owner(self);
    std::shared_ptr<SelfSharing> again = self->weak_from_this().lock();
    ASSERT_TRUE(again);
    EXPECT_EQ(owner.Get(), static_cast<Base*>(again.get()));
    EXPECT_EQ(owner.UseCount(), 2);
    Common::shared_ptr<Base> reset;
    reset.Reset(new SelfSharing);
    EXPECT_TRUE(static_cast<SelfSharing*>(reset.Get())->weak_from_this().lock());
}

}  // namespace
