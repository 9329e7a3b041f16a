#include "editor/cbref.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "persistence/number_text.hpp"

namespace raz {
namespace {

// One call as a callback saw it: who was called, with what, and what the
// cell held at that moment.
struct Call {
  std::string who;
  int given;
  int held;
  bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* os) {
  *os << c.who << "(" << c.given << ", held " << c.held << ")";
}

using Log = std::vector<Call>;

CBRef<int>::Callback recorder(const CBRef<int>& cell, Log& log, std::string who) {
  return [cell, &log, who](const int& v) { log.push_back({who, v, readCBRef(cell)}); };
}

TEST(CBRef, NewReadAndAddCallNothing) {
  Log log;
  CBRef<int> c = newCBRef(3);
  addCB(c, recorder(c, log, "a"));
  EXPECT_EQ(readCBRef(c), 3);
  EXPECT_TRUE(log.empty());
}

TEST(CBRef, StoreWithoutCallbacksOnlyStores) {
  CBRef<int> c = newCBRef(1);
  writeCBRef(c, 2);
  EXPECT_EQ(readCBRef(c), 2);
}

TEST(CBRef, StoresThenCallsEachCallbackInOrderAdded) {
  Log log;
  CBRef<int> c = newCBRef(0);
  addCB(c, recorder(c, log, "a"));
  addCB(c, recorder(c, log, "b"));
  addCB(c, recorder(c, log, "c"));
  writeCBRef(c, 5);
  EXPECT_EQ(log, (Log{{"a", 5, 5}, {"b", 5, 5}, {"c", 5, 5}}));
}

TEST(CBRef, EqualValueStillNotifies) {
  Log log;
  CBRef<int> c = newCBRef(4);
  addCB(c, recorder(c, log, "a"));
  writeCBRef(c, 4);
  writeCBRef(c, 4);
  EXPECT_EQ(log, (Log{{"a", 4, 4}, {"a", 4, 4}}));
}

TEST(CBRef, ModifyAppliesTheFunctionAndAnnounces) {
  Log log;
  CBRef<int> c = newCBRef(7);
  addCB(c, recorder(c, log, "a"));
  modifyCBRef(c, [](int x) { return x; });
  modifyCBRef(c, [](int x) { return x * 10; });
  EXPECT_EQ(log, (Log{{"a", 7, 7}, {"a", 70, 70}}));
  EXPECT_EQ(readCBRef(c), 70);
}

// The editor's own road: a store into the first cell re-announces the second,
// whose callback reads the first and sees the new value; then the first
// cell's callback goes on.
TEST(CBRef, NestedStoresRunDepthFirst) {
  std::vector<std::string> order;
  CBRef<int> net = newCBRef(0);
  CBRef<int> sel = newCBRef(9);
  addCB(net, [&order, sel](const int&) {
    order.push_back("net: begin");
    modifyCBRef(sel, [](int s) { return s; });
    order.push_back("net: end");
  });
  addCB(net, [&order](const int&) { order.push_back("net: second"); });
  addCB(sel, [&order, net](const int& s) {
    order.push_back("sel " + IntText(s) + " sees net " + IntText(readCBRef(net)));
  });
  writeCBRef(net, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"net: begin", "sel 9 sees net 1", "net: end",
                                             "net: second"}));
}

TEST(CBRef, CallbackStoringIntoItsOwnCellFinishesTheInnerStoreFirst) {
  Log log;
  CBRef<int> c = newCBRef(0);
  addCB(c, recorder(c, log, "a"));
  addCB(c, [c](const int& v) {
    if (v == 1) writeCBRef(c, 2);
  });
  addCB(c, recorder(c, log, "c"));
  writeCBRef(c, 1);
  // The inner store of 2 runs the whole list; then the outer one goes on with
  // its own value although the cell holds the inner one.
  EXPECT_EQ(log, (Log{{"a", 1, 1}, {"a", 2, 2}, {"c", 2, 2}, {"c", 1, 2}}));
  EXPECT_EQ(readCBRef(c), 2);
}

TEST(CBRef, CallbackAddedDuringAStoreIsCalledFromTheNextStoreOn) {
  Log log;
  CBRef<int> c = newCBRef(0);
  bool added = false;
  addCB(c, [&](const int&) {
    if (added) return;
    added = true;
    addCB(c, recorder(c, log, "late"));
  });
  addCB(c, recorder(c, log, "b"));
  writeCBRef(c, 1);
  EXPECT_EQ(log, (Log{{"b", 1, 1}}));
  log.clear();
  writeCBRef(c, 2);
  EXPECT_EQ(log, (Log{{"b", 2, 2}, {"late", 2, 2}}));
}

TEST(CBRef, FailingCallbackSkipsTheRestAndTheValueStays) {
  Log log;
  CBRef<int> c = newCBRef(0);
  addCB(c, recorder(c, log, "a"));
  addCB(c, [](const int& v) {
    if (v == 7) throw std::runtime_error("callback failed");
  });
  addCB(c, recorder(c, log, "c"));
  EXPECT_THROW(writeCBRef(c, 7), std::runtime_error);
  EXPECT_EQ(log, (Log{{"a", 7, 7}}));
  EXPECT_EQ(readCBRef(c), 7);
  // The failure removed nothing: the next store calls the whole list again.
  log.clear();
  writeCBRef(c, 8);
  EXPECT_EQ(log, (Log{{"a", 8, 8}, {"c", 8, 8}}));
}

// A value type without equality or ordering.
struct Opaque {
  std::string text;
};

TEST(CBRef, CopiesAreOneHandle) {
  CBRef<Opaque> original = newCBRef(Opaque{"first"});
  CBRef<Opaque> copy = original;
  std::vector<std::string> seen;
  addCB(copy, [&seen](const Opaque& o) { seen.push_back(o.text); });
  writeCBRef(original, Opaque{"second"});
  EXPECT_EQ(readCBRef(copy).text, "second");
  EXPECT_EQ(seen, std::vector<std::string>{"second"});
}

TEST(CBRef, NewCellsShareNothing) {
  Log log;
  CBRef<int> a = newCBRef(1);
  CBRef<int> b = newCBRef(1);
  addCB(a, recorder(a, log, "a"));
  writeCBRef(b, 2);
  EXPECT_EQ(readCBRef(a), 1);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace raz
