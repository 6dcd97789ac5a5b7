// The container templates of namespace Common, thin layers over the standard ones with the
// library's own operation names. None locks: one thread at a time or the owner's lock.
// - list<T>: doubly linked; iterators stay valid until their own element is erased.
// - map<K,V,Less>: unique keys in Less order (byte-wise for strings, shorter first on a common
//   prefix); Insert of a present key replaces its value and answers "not new".
// - vector<T>: by index 0..Size()-1; operator[] of an index not stored stores one default element
//   under that index only.
// - set<T,Less>: unique values in Less order. pair<A,B>: two values, printable base (empty text).
// - StringList: strings in insertion order, optionally without duplicates, built from "*-*"-joined
//   text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "COMMON/inc/Convertible.h"

namespace Common {

// Default ordering of map and set keys: operator<. For std::string this is byte-wise (unsigned
// bytes), the shorter text first on a common prefix.
template <class T>
struct less {
    bool operator()(const T& a, const T& b) const { return a < b; }
};
// Texts order the same way as views, so a map of texts can be searched with a view (or a C
// string) without making a text of it first.
template <>
struct less<std::string> {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

template <class A, class B>
class pair : public Convertible {
public:
    A first;
    B second;

    pair() : first(), second() {}
    pair(const A& a, const B& b) : first(a), second(b) {}
    // From a pair of other types, e.g. two C strings into two std::string.
    template <class C, class D>
    requires(std::is_constructible_v<A, const C&>&& std::is_constructible_v<B, const D&> &&
             !(std::is_same_v<A, C> && std::is_same_v<B, D>)) pair(const pair<C, D>& other)
        : first(other.first), second(other.second) {}
    template <class C, class D>
    requires(std::is_constructible_v<A, const C&>&& std::is_constructible_v<B, const D&>)
        pair(const std::pair<C, D>& other)
        : first(other.first), second(other.second) {}

    friend bool operator==(const pair& x, const pair& y) requires requires(const A& a, const B& b) {
        { a == a } -> std::convertible_to<bool>;
        { b == b } -> std::convertible_to<bool>;
    }
    { return x.first == y.first && x.second == y.second; }
};

// Position in a Common::list.
template <class T>
using ListIterator = typename std::list<T>::iterator;

template <class T>
class list {
public:
    using value_type = T;
    using iterator = typename std::list<T>::iterator;
    using const_iterator = typename std::list<T>::const_iterator;

    list() = default;
    list(std::initializer_list<T> values) : items_(values) {}

    // First element (End() when empty) and the end position.
    iterator Begin() { return items_.begin(); }
    iterator End() { return items_.end(); }
    const_iterator Begin() const { return items_.begin(); }
    const_iterator End() const { return items_.end(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // Appends / prepends a copy.
    void PushBack(const T& value) { items_.push_back(value); }
    void PushBack(T&& value) { items_.push_back(std::move(value)); }
    void PushFront(const T& value) { items_.push_front(value); }
    // Inserts a copy immediately before position; answers the new element's position.
    iterator Insert(const_iterator position, const T& value) {
        return items_.insert(position, value);
    }
    // Inserts copies of [first, last) before position, in order.
    template <class It>
    void InsertRange(const_iterator position, It first, It last) {
        items_.insert(position, first, last);
    }
    // Destroys the element at position; answers the following position.
    iterator Erase(const_iterator position) { return items_.erase(position); }
    // Destroys every element.
    void Clear() { items_.clear(); }
    std::size_t Size() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    T& Front() { return items_.front(); }
    const T& Front() const { return items_.front(); }
    T& Back() { return items_.back(); }
    const T& Back() const { return items_.back(); }
    void PopFront() { items_.pop_front(); }
    void PopBack() { items_.pop_back(); }
    // Removes every element equal to the one just before it (runs shrink to their first element).
    void Unique() { items_.unique(); }
    // The underlying standard list.
    std::list<T>& Std() { return items_; }
    const std::list<T>& Std() const { return items_; }

    // Element-by-element equality.
    friend bool operator==(const list& a, const list& b) requires requires(const T& t) {
        { t == t } -> std::convertible_to<bool>;
    }
    { return a.items_ == b.items_; }

private:
    std::list<T> items_;
};

template <class K, class V, class Less = less<K>>
class map : public Convertible {
public:
    using Entries = std::map<K, V, Less>;
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;
    using value_type = typename Entries::value_type;
    using key_type = K;
    using mapped_type = V;

    map() = default;
    // With an ordering object of its own (Less must be callable on const keys from a const object).
    explicit map(const Less& less) : entries_(less) {}
    map(std::initializer_list<value_type> values) : entries_(values) {}

    // Position of key, End() when absent.
    iterator Find(const K& key) { return entries_.find(key); }
    const_iterator Find(const K& key) const { return entries_.find(key); }
    // Same as Find (kept for the attribute lookups that name it).
    iterator FindAndRemember(const K& key) { return entries_.find(key); }
    const_iterator FindAndRemember(const K& key) const { return entries_.find(key); }
    bool Contains(const K& key) const { return entries_.find(key) != entries_.end(); }
    // Find with a key of another type the ordering compares with K (a transparent ordering).
    template <class Key>
    requires requires { typename Less::is_transparent; }
    const_iterator FindKey(const Key& key) const { return entries_.find(key); }

    // Inserts (key, value) in order and answers (its position, true); when the key is present,
    // replaces its value and answers (that position, false).
    pair<iterator, bool> Insert(const pair<K, V>& entry) {
        return Insert(entry.first, entry.second);
    }
    pair<iterator, bool> Insert(const K& key, const V& value) {
        auto [it, isNew] = entries_.try_emplace(key, value);
        if (!isNew) it->second = value;
        return pair<iterator, bool>(it, isNew);
    }
    // The value under key, inserting a default value first when absent.
    V& operator[](const K& key) { return entries_[key]; }
    // Removes key; answers 1 when it was present, else 0.
    int Erase(const K& key) { return entries_.erase(key) != 0 ? 1 : 0; }
    iterator Erase(const_iterator position) { return entries_.erase(position); }
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

    iterator Begin() { return entries_.begin(); }
    iterator End() { return entries_.end(); }
    const_iterator Begin() const { return entries_.begin(); }
    const_iterator End() const { return entries_.end(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    // The underlying standard map.
    Entries& Std() { return entries_; }
    const Entries& Std() const { return entries_; }

    friend bool operator==(const map& a, const map& b) requires requires(const V& v) {
        { v == v } -> std::convertible_to<bool>;
    }
    { return a.entries_ == b.entries_; }

private:
    Entries entries_;
};

template <class T>
class vector {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    vector() = default;
    vector(std::initializer_list<T> values) : items_(values) {}
    virtual ~vector() = default;
    vector(const vector& other) : items_(other.items_), indexes_(CopyIndexes(other)) {}
    vector(vector&&) noexcept = default;
    vector& operator=(const vector& other) {
        if (this != &other) {
            items_ = other.items_;
            indexes_ = CopyIndexes(other);
        }
        return *this;
    }
    vector& operator=(vector&&) noexcept = default;

    // Stores a copy under index Size() (replacing an element already stored there).
    void PushBack(const T& value) {
        if (!indexes_)
            items_.push_back(value);
        else
            Store(items_.size(), value);
    }
    void PushBack(T&& value) {
        if (!indexes_)
            items_.push_back(std::move(value));
        else
            Store(items_.size(), std::move(value));
    }
    // Removes the element of the highest index.
    void PopBack() {
        items_.pop_back();
        if (indexes_) {
            indexes_->pop_back();
            DropIndexesWhenDense();
        }
    }
    // The element stored under index; an index not stored first gets a default element stored
    // under it (only that one: Size() grows by one, the indexes skipped stay unstored).
    T& operator[](std::uint64_t index) {
        if (!indexes_) {
            if (index < items_.size()) return items_[static_cast<std::size_t>(index)];
            if (index == items_.size()) return items_.emplace_back();
        }
        return Store(index);
    }
    // The element stored under index; index must be stored.
    const T& operator[](std::uint64_t index) const {
        if (!indexes_) return items_[static_cast<std::size_t>(index)];
        const auto at = std::lower_bound(indexes_->begin(), indexes_->end(), index);
        return items_[static_cast<std::size_t>(at - indexes_->begin())];
    }
    std::size_t Size() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    void Clear() {
        items_.clear();
        indexes_.reset();
    }
    // Removes the element at position; the later elements' indexes go down by one.
    iterator Erase(const_iterator position) {
        if (indexes_) {
            const auto at = indexes_->begin() + (position - items_.cbegin());
            for (auto later = indexes_->erase(at); later != indexes_->end(); ++later) --*later;
        }
        const iterator next = items_.erase(position);
        if (indexes_) {
            const auto offset = next - items_.begin();
            DropIndexesWhenDense();
            return items_.begin() + offset;
        }
        return next;
    }
    // Replaces the contents with copies of [first, last), under the indexes 0, 1, 2 ...
    template <class It>
    void Assign(It first, It last) {
        items_.assign(first, last);
        indexes_.reset();
    }
    // Keeps the first of each run of equal elements anywhere in the vector, in order
    // (for handles: the first element holding each object), renumbered 0..Size()-1.
    void RemoveDuplicates() {
        std::vector<T> kept;
        kept.reserve(items_.size());
        for (const T& item : items_)
            if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(item);
        items_.swap(kept);
        indexes_.reset();
    }
    T& Front() { return items_.front(); }
    T& Back() { return items_.back(); }

    // The elements in index order.
    iterator Begin() { return items_.begin(); }
    iterator End() { return items_.end(); }
    const_iterator Begin() const { return items_.begin(); }
    const_iterator End() const { return items_.end(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    // The elements in index order; taken to change, they are renumbered 0..Size()-1 first.
    std::vector<T>& Std() {
        indexes_.reset();
        return items_;
    }
    const std::vector<T>& Std() const { return items_; }

    friend bool operator==(const vector& a, const vector& b) requires requires(const T& t) {
        { t == t } -> std::convertible_to<bool>;
    }
    {
        if (a.items_ != b.items_) return false;
        if (!a.indexes_ || !b.indexes_) return !a.indexes_ && !b.indexes_;
        return *a.indexes_ == *b.indexes_;
    }

private:
    using Indexes = std::vector<std::uint64_t>;

    static std::unique_ptr<Indexes> CopyIndexes(const vector& other) {
        return other.indexes_ ? std::make_unique<Indexes>(*other.indexes_) : nullptr;
    }
    // The element under index, value stored there first when absent (replacing it when given
    // and present); the indexes kept from then on until they are 0..Size()-1 again.
    template <class... Value>
    T& Store(std::uint64_t index, Value&&... value) {
        if (!indexes_) {
            indexes_ = std::make_unique<Indexes>(items_.size());
            for (std::size_t i = 0; i < items_.size(); ++i) (*indexes_)[i] = i;
        }
        const auto at = std::lower_bound(indexes_->begin(), indexes_->end(), index);
        const auto offset = at - indexes_->begin();
        if (at != indexes_->end() && *at == index) {
            T& stored = items_[static_cast<std::size_t>(offset)];
            if constexpr (sizeof...(Value) != 0) stored = T(std::forward<Value>(value)...);
            return stored;
        }
        indexes_->insert(at, index);
        items_.emplace(items_.begin() + offset, std::forward<Value>(value)...);
        if (DropIndexesWhenDense()) return items_[static_cast<std::size_t>(index)];
        return items_[static_cast<std::size_t>(offset)];
    }
    // The indexes (sorted, unique) are 0..Size()-1 exactly when the last is Size()-1.
    bool DropIndexesWhenDense() {
        if (indexes_->empty() || indexes_->back() + 1 == indexes_->size()) {
            indexes_.reset();
            return true;
        }
        return false;
    }

    std::vector<T> items_;
    // The index of each element, in order, while an index past the end is stored; null while the
    // indexes are 0..Size()-1.
    std::unique_ptr<Indexes> indexes_;
};

// Position in a Common::set.
template <class T, class Less = less<T>>
using SetIterator = typename std::set<T, Less>::const_iterator;

template <class T, class Less = less<T>>
class set {
public:
    using value_type = T;
    using iterator = SetIterator<T, Less>;
    using const_iterator = SetIterator<T, Less>;

    set() = default;
    set(std::initializer_list<T> values) : items_(values) {}
    virtual ~set() = default;
    set(const set&) = default;
    set(set&&) noexcept = default;
    set& operator=(const set&) = default;
    set& operator=(set&&) noexcept = default;

    // Inserts value; answers its position and whether it was new.
    pair<iterator, bool> Insert(const T& value) {
        auto [it, isNew] = items_.insert(value);
        return pair<iterator, bool>(it, isNew);
    }
    iterator Find(const T& value) const { return items_.find(value); }
    bool Contains(const T& value) const { return items_.find(value) != items_.end(); }
    // Removes value; answers 1 when it was present, else 0.
    int Erase(const T& value) { return items_.erase(value) != 0 ? 1 : 0; }
    void Clear() { items_.clear(); }
    std::size_t Size() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    iterator Begin() const { return items_.begin(); }
    iterator End() const { return items_.end(); }
    iterator begin() const { return items_.begin(); }
    iterator end() const { return items_.end(); }
    const std::set<T, Less>& Std() const { return items_; }

    friend bool operator==(const set& a, const set& b) { return a.items_ == b.items_; }

private:
    std::set<T, Less> items_;
};

// Strings in insertion order; without duplicates unless allowed at construction.
class StringList {
public:
    // The separator of the joined text form.
    static constexpr const char* Separator = "*-*";

    using iterator = list<std::string>::iterator;
    using const_iterator = list<std::string>::const_iterator;

    explicit StringList(bool allowDuplicates = false) : allowDuplicates_(allowDuplicates) {}
    // From "*-*"-joined text: "a*-*b" gives a, b; "a*-*b*-*" gives a, b and an empty element;
    // the empty text gives an empty list.
    StringList(const std::string& text, bool allowDuplicates = false);
    StringList(const char* text, bool allowDuplicates = false)
        : StringList(std::string(text ? text : ""), allowDuplicates) {}

    // Appends a copy unless duplicates are not allowed and an equal string is present.
    void InsertIfAbsent(const std::string& value);
    bool Contains(const std::string& value) const;
    void Clear() { elements_.Clear(); }
    std::size_t Size() const { return elements_.Size(); }
    bool AllowsDuplicates() const { return allowDuplicates_; }

    iterator Begin() { return elements_.Begin(); }
    iterator End() { return elements_.End(); }
    const_iterator Begin() const { return elements_.Begin(); }
    const_iterator End() const { return elements_.End(); }
    iterator begin() { return elements_.Begin(); }
    iterator end() { return elements_.End(); }
    const_iterator begin() const { return elements_.Begin(); }
    const_iterator end() const { return elements_.End(); }

private:
    list<std::string> elements_;
    bool allowDuplicates_;
};

}  // namespace Common
