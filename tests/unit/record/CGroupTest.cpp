// Groups as generated code uses them: hand-written classes in the shape the
// compiler generates, in a namespace of their own.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"
#include "record/RTLGroupSupport.h"

namespace Shop::Records {

using namespace Tavoren;

// ID LONG at 0, NAME STRING(3) at 4.
class CustomerGroup : public CGroup {
public:
    CustomerGroup() : CGroup("CUS") {}

    std::int32_t m_id = 0;
    TavString m_name = TavString::String(3);
    int fieldCopies = 0;

    void __TAV___Store(CGroupBuffer& buf) const override {
        buf.SetSystem_Int32(m_id, 0);
        buf.SetTavoren_TavString(m_name, 4);
    }
    void __TAV___Retrieve(CGroupBuffer& buf) override {
        buf.GetSystem_Int32(m_id, 0);
        buf.GetTavoren_TavString(m_name, 4);
    }
    std::int32_t __TAV___GetSize() const override { return 7; }
    std::unique_ptr<CGroup> __TAV____Clone() const override { return CloneAs<CustomerGroup>(); }
    void ___TAV_CopyFrom(const CGroup& grp) override {
        const auto& source = dynamic_cast<const CustomerGroup&>(grp);
        m_id = source.m_id;
        m_name = source.m_name;
        ++fieldCopies;
    }
    bool IsOfThisClass(const CGroup& grp) const override { return IsOfClass<CustomerGroup>(grp); }
};

class VipCustomerGroup : public CustomerGroup {
public:
    std::unique_ptr<CGroup> __TAV____Clone() const override { return CloneAs<VipCustomerGroup>(); }
};

// One LONG: its four bytes read as text.
class CodeGroup : public CGroup {
public:
    std::int32_t m_code = 0;
    void __TAV___Store(CGroupBuffer& buf) const override { buf.SetSystem_Int32(m_code, 0); }
    void __TAV___Retrieve(CGroupBuffer& buf) override { buf.GetSystem_Int32(m_code, 0); }
    std::int32_t __TAV___GetSize() const override { return 4; }
};

// A raw byte area of N bytes.
template <std::size_t N>
class BytesGroup : public CGroup {
public:
    std::array<std::uint8_t, N> m_bytes{};
    void __TAV___Store(CGroupBuffer& buf) const override {
        for (std::size_t i = 0; i < N; ++i) {
            buf.SetSystem_Byte(m_bytes[i], static_cast<std::int32_t>(i));
        }
    }
    void __TAV___Retrieve(CGroupBuffer& buf) override {
        for (std::size_t i = 0; i < N; ++i) {
            buf.GetSystem_Byte(m_bytes[i], static_cast<std::int32_t>(i));
        }
    }
    std::int32_t __TAV___GetSize() const override { return static_cast<std::int32_t>(N); }
};

// A class that overrides no hook at all.
class PlainGroup : public CGroup {};

struct InvoiceTag {};
template <typename Tag>
class TaggedGroup : public CGroup {};

}  // namespace Shop::Records

namespace {

using namespace Tavoren;
using Shop::Records::BytesGroup;
using Shop::Records::CodeGroup;
using Shop::Records::CustomerGroup;
using Shop::Records::PlainGroup;
using Shop::Records::VipCustomerGroup;

struct Heard {
    CGroup* sender;
    std::string name;
};

// Listeners that record what they heard, in order.
struct Recorder {
    std::vector<std::pair<int, Heard>> calls;
    ITavNotifyPropertyChanged::PropertyChangedHandler Listener(int tag) {
        return [this, tag](CGroup& sender, const std::string& name) {
            calls.push_back({tag, {&sender, name}});
        };
    }
};

CustomerGroup Customer(std::int32_t id, std::string_view name) {
    CustomerGroup c;
    c.m_id = id;
    c.m_name.AssignString(name);
    return c;
}

TEST(CGroup, BaseHooksRefuseWithThePublishedMessages) {
    PlainGroup g;
    std::vector<std::uint8_t> bytes(8);
    CGroupBuffer buf(bytes.data());
    const std::string serialization = "Serialization for the GROUP not supported";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"store", [&] { g.__TAV___Store(buf); }, serialization},
        {"retrieve", [&] { g.__TAV___Retrieve(buf); }, serialization},
        {"size", [&] { (void)g.__TAV___GetSize(); }, serialization},
        {"err", [] { CGroup::err(); }, serialization},
        {"err_sup", [] { CGroup::err_sup(); }, "The field of the type can't be compared "},
        {"to string", [&] { (void)RTLGroupSupport::CastTavoren_CGroupToTavoren_TavString(g); },
         serialization},
        {"byte copy",
         [&] {
             CustomerGroup c;
             c.___CopyFromSer(g);
         },
         serialization},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " did not throw";
        } catch (const NotSupportedException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(CGroup, BaseDefaults) {
    PlainGroup g;
    CustomerGroup other;
    std::int32_t cou = 9;
    EXPECT_EQ(g.__TAV____Compare(1, other, cou), 0);
    EXPECT_EQ(cou, 0);
    EXPECT_EQ(g.__TAV____GetFile(), nullptr);
    EXPECT_TRUE(g.__TAV___GetTypeProperties(typeid(PlainGroup)).empty());
    EXPECT_FALSE(g.__TAV___GetPre().has_value());
    EXPECT_EQ(other.__TAV___GetPre(), std::optional<std::string>("CUS"));
    EXPECT_EQ(CGroup("ORD").__TAV___GetPre(), std::optional<std::string>("ORD"));
}

TEST(CGroup, ToStringIsTheStoredTextOrTheClassName) {
    EXPECT_EQ(PlainGroup().ToString(), "Shop::Records::PlainGroup");
    EXPECT_EQ(CGroup().ToString(), "Tavoren::CGroup");

    BytesGroup<3> abc;
    abc.m_bytes = {'A', 'B', 'C'};
    EXPECT_EQ(abc.ToString(), "ABC");

    CodeGroup code;
    code.m_code = 65;
    EXPECT_EQ(code.ToString(), std::string("A\0\0\0", 4));

    BytesGroup<2> euro;
    euro.m_bytes = {0x80, 0xE9};
    EXPECT_EQ(euro.ToString(), "\u20AC\u00E9") << "the text reads the bytes as code page 1252";
}

TEST(CGroup, CopyFromTheSameClassCopiesFieldsAndNotifiesOnce) {
    CustomerGroup target;
    Recorder rec;
    target.add_PropertyChanged(rec.Listener(1));
    const CustomerGroup source = Customer(42, "BOB");

    target.__TAV_CopyFrom(source);
    EXPECT_EQ(target.fieldCopies, 1);
    EXPECT_EQ(target.m_id, 42);
    EXPECT_EQ(target.m_name.ToString(), "BOB");
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].second.sender, &target);
    EXPECT_EQ(rec.calls[0].second.name, "");

    // A derived class counts as this class.
    VipCustomerGroup vip;
    vip.m_id = 7;
    target.__TAV_CopyFrom(vip);
    EXPECT_EQ(target.fieldCopies, 2);
    EXPECT_EQ(target.m_id, 7);
    EXPECT_EQ(rec.calls.size(), 2u);
}

TEST(CGroup, CopyFromAnotherClassGoesThroughBytesSilently) {
    CustomerGroup target = Customer(99, "XYZ");
    Recorder rec;
    target.add_PropertyChanged(rec.Listener(1));

    CodeGroup code;  // 4 bytes: only the customer's ID
    code.m_code = 0x00434241;
    target.__TAV_CopyFrom(code);
    EXPECT_EQ(target.fieldCopies, 0);
    EXPECT_EQ(target.m_id, 0x00434241);
    EXPECT_EQ(target.m_name.GetBytes(), (Bytes{0, 0, 0})) << "bytes past the source read as zero";
    EXPECT_TRUE(rec.calls.empty());

    // A base-class source is not of the derived class: bytes again.
    VipCustomerGroup vip;
    vip.__TAV_CopyFrom(Customer(5, "ANN"));
    EXPECT_EQ(vip.fieldCopies, 0);
    EXPECT_EQ(vip.m_id, 5);
    EXPECT_EQ(vip.m_name.ToString(), "ANN");

    // The serializing copy never takes the field path.
    CustomerGroup sameClass;
    sameClass.add_PropertyChanged(rec.Listener(2));
    sameClass.___CopyFromSer(Customer(11, "SUE"));
    EXPECT_EQ(sameClass.fieldCopies, 0);
    EXPECT_EQ(sameClass.m_id, 11);
    EXPECT_EQ(sameClass.m_name.ToString(), "SUE");
    EXPECT_TRUE(rec.calls.empty());
}

TEST(CGroup, CloneIsAShallowCopyOfTheSameClass) {
    CustomerGroup original = Customer(3, "TOM");
    Recorder rec;
    original.add_PropertyChanged(rec.Listener(1));

    const std::unique_ptr<CGroup> clone = original.__TAV____Clone();
    auto* copy = dynamic_cast<CustomerGroup*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_id, 3);
    EXPECT_EQ(copy->m_name.ToString(), "TOM");
    EXPECT_EQ(copy->__TAV___GetPre(), original.__TAV___GetPre());
    copy->OnPropertyChanged("ID");
    ASSERT_EQ(rec.calls.size(), 1u) << "the clone keeps the listeners";
    EXPECT_EQ(rec.calls[0].second.sender, copy);

    const std::unique_ptr<CGroup> vipClone = VipCustomerGroup().__TAV____Clone();
    const CGroup& vipCopy = *vipClone;
    EXPECT_EQ(typeid(vipCopy), typeid(VipCustomerGroup));
    const std::unique_ptr<CGroup> baseClone = CGroup("P").__TAV____Clone();
    const CGroup& baseCopy = *baseClone;
    EXPECT_EQ(typeid(baseCopy), typeid(CGroup));
    EXPECT_EQ(baseClone->__TAV___GetPre(), std::optional<std::string>("P"));
    EXPECT_THROW((void)PlainGroup().__TAV____Clone(), NotSupportedException);
}

TEST(CGroup, ReferenceBehaviour) {
    CustomerGroup g = Customer(1, "ONE");
    const std::unique_ptr<CGroup> clone = g.__TAV____Clone();
    EXPECT_TRUE(g.RefEqual(g));
    EXPECT_FALSE(g.RefEqual(*clone));
    EXPECT_FALSE(clone->RefEqual(g));
    EXPECT_EQ(g.RefType(), typeid(CGroup));
    EXPECT_EQ(VipCustomerGroup().RefType(), typeid(CGroup));

    const Value v = g.GetValue();
    ASSERT_TRUE(v.Is<CGroup*>());
    EXPECT_EQ(*v.Get<CGroup*>(), &g);

    CustomerGroup source = Customer(2, "TWO");
    g.SetValue(Value(static_cast<CGroup*>(&source)));
    EXPECT_EQ(g.m_id, 2);
    EXPECT_EQ(g.fieldCopies, 1);
    g.SetValue(Value(std::int32_t{5}));
    g.SetValue(Value(static_cast<CGroup*>(nullptr)));
    EXPECT_EQ(g.m_id, 2) << "values that are not groups leave the group alone";
}

TEST(CGroup, NotificationOrderAndRemoval) {
    CustomerGroup g;
    g.OnPropertyChanged("NAME");  // nobody listens: nothing happens

    Recorder rec;
    const auto first = g.add_PropertyChanged(rec.Listener(1));
    const auto second = g.add_PropertyChanged(rec.Listener(2));
    g.OnPropertyChanged("NAME");
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].first, 1);
    EXPECT_EQ(rec.calls[1].first, 2);
    for (const auto& call : rec.calls) {
        EXPECT_EQ(call.second.sender, &g);
        EXPECT_EQ(call.second.name, "NAME");
    }

    rec.calls.clear();
    g.remove_PropertyChanged(first);
    g.remove_PropertyChanged(first);   // no longer there
    g.remove_PropertyChanged(424242);  // never there
    g.OnPropertyChanged();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, 2);
    EXPECT_EQ(rec.calls[0].second.name, "");

    rec.calls.clear();
    CustomerGroup other;
    g.raise_PropertyChanged(other, "ID");
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].second.sender, &other);

    g.remove_PropertyChanged(second);
    rec.calls.clear();
    g.OnPropertyChanged("ID");
    EXPECT_TRUE(rec.calls.empty());
}

TEST(CGroup, AListenersExceptionStopsTheRound) {
    CustomerGroup g;
    Recorder rec;
    g.add_PropertyChanged(rec.Listener(1));
    g.add_PropertyChanged(
        [](CGroup&, const std::string&) { throw std::runtime_error("listener failed"); });
    g.add_PropertyChanged(rec.Listener(3));
    EXPECT_THROW(g.OnPropertyChanged("ID"), std::runtime_error);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, 1);
}

TEST(CGroup, ListenersMayComeAndGoWhileOthersRaise) {
    CustomerGroup g;
    std::atomic<int> heard{0};
    std::atomic<bool> done{false};
    std::thread raiser([&] {
        while (!done.load()) {
            g.OnPropertyChanged("ID");
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const auto id =
                    g.add_PropertyChanged([&](CGroup&, const std::string&) { ++heard; });
                g.remove_PropertyChanged(id);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    done = true;
    raiser.join();
    const int before = heard.load();
    g.OnPropertyChanged("ID");
    EXPECT_EQ(heard.load(), before) << "every listener was removed";
}

// Property descriptions: a plain one and one that wants the notifier.
class FieldDescription : public IPropertyDescription {
public:
    explicit FieldDescription(std::string name) : m_name(std::move(name)) {}
    std::string Name() const override { return m_name; }
    const std::type_info& PropertyType() const override { return typeid(std::int32_t); }
    bool IsReadOnly() const override { return false; }
    Value GetValue(const ITavReference& component) const override {
        return Value(dynamic_cast<const CustomerGroup&>(component).m_id);
    }
    void SetValue(ITavReference& component, const Value& v) const override {
        dynamic_cast<CustomerGroup&>(component).m_id = *v.Get<std::int32_t>();
    }

private:
    std::string m_name;
};

class WatchingDescription : public FieldDescription, public IPropSubscriber {
public:
    using FieldDescription::FieldDescription;
    void Subscribe(ITavNotifyPropertyChanged& notifier) override { notifiers.push_back(&notifier); }
    std::vector<ITavNotifyPropertyChanged*> notifiers;
};

class DescribedGroup : public CustomerGroup {
public:
    DescribedGroup() : watcher(std::make_shared<WatchingDescription>("NAME")) {
        descriptions = {std::make_shared<FieldDescription>("ID"), watcher,
                        std::make_shared<FieldDescription>("STAMP")};
    }
    PropertyDescriptionCollection __TAV___GetTypeProperties(
        const std::type_info& tp) const override {
        askedFor.push_back(&tp);
        return descriptions;
    }
    std::shared_ptr<WatchingDescription> watcher;
    PropertyDescriptionCollection descriptions;
    mutable std::vector<const std::type_info*> askedFor;
};

TEST(CGroup, GetPropertiesSubscribesTheWatchersOnce) {
    DescribedGroup g;
    const PropertyDescriptionCollection props = g.GetProperties();
    EXPECT_EQ(props, g.descriptions) << "all three, unchanged";
    ASSERT_EQ(g.watcher->notifiers.size(), 1u);
    EXPECT_EQ(g.watcher->notifiers[0], static_cast<ITavNotifyPropertyChanged*>(&g));
    ASSERT_EQ(g.askedFor.size(), 1u);
    EXPECT_EQ(*g.askedFor[0], typeid(DescribedGroup)) << "the object's own class";

    EXPECT_EQ(g.GetProperties(PropertyAttributes{"Browsable"}), g.descriptions);
    EXPECT_EQ(g.watcher->notifiers.size(), 2u);

    EXPECT_TRUE(PlainGroup().GetProperties().empty());
}

TEST(CGroup, DescriptorAnswers) {
    DescribedGroup g;
    EXPECT_EQ(g.GetPropertyOwner(g.descriptions[0].get()), &g);
    EXPECT_EQ(g.GetComponentName(), "DescribedGroup");
    EXPECT_EQ(PlainGroup().GetClassName(), "PlainGroup");
    EXPECT_EQ(Shop::Records::TaggedGroup<Shop::Records::InvoiceTag>().GetClassName(),
              "TaggedGroup<Shop::Records::InvoiceTag>")
        << "namespaces inside template arguments stay";
    EXPECT_EQ(CGroup().GetComponentName(), "CGroup");
    EXPECT_EQ(g.GetConverter(), nullptr);
    EXPECT_FALSE(g.GetEvents().has_value());
    EXPECT_FALSE(g.GetEvents(PropertyAttributes{}).has_value());
    EXPECT_FALSE(g.GetAttributes().has_value());
    EXPECT_EQ(g.GetEditor(typeid(int)), nullptr);
    EXPECT_EQ(g.GetDefaultProperty(), nullptr);
    EXPECT_EQ(g.GetDefaultEvent(), nullptr);
}

TEST(CGroup, StringConversionKeepsEveryByteValue) {
    BytesGroup<256> all;
    for (std::size_t i = 0; i < 256; ++i) {
        all.m_bytes[i] = static_cast<std::uint8_t>(i);
    }
    Recorder rec;
    BytesGroup<256> back;
    back.add_PropertyChanged(rec.Listener(1));

    const TavString text = RTLGroupSupport::CastTavoren_CGroupToTavoren_TavString(all);
    ASSERT_EQ(text.Length(), 256);
    EXPECT_TRUE(std::equal(all.m_bytes.begin(), all.m_bytes.end(), text.Data()));

    CGroup& same = RTLGroupSupport::CastTavoren_TavStringToTavoren_CGroup(back, text);
    EXPECT_EQ(&same, &back);
    EXPECT_EQ(back.m_bytes, all.m_bytes);
    EXPECT_TRUE(rec.calls.empty()) << "converting raises no notification";
}

TEST(CGroup, StringShorterThanTheGroupFillsWithZeros) {
    CustomerGroup g = Customer(-1, "OLD");
    TavString text;
    text.AssignString(std::string_view("AB"));
    RTLGroupSupport::CastTavoren_TavStringToTavoren_CGroup(g, text);
    EXPECT_EQ(g.m_id, 0x4241);
    EXPECT_EQ(g.m_name.GetBytes(), (Bytes{0, 0, 0}));

    TavString longer;
    longer.AssignString(std::string_view("\x01\x00\x00\x00XYZ tail", 12));
    RTLGroupSupport::CastTavoren_TavStringToTavoren_CGroup(g, longer);
    EXPECT_EQ(g.m_id, 1);
    EXPECT_EQ(g.m_name.ToString(), "XYZ");
}

}  // namespace
