#pragma once

// The observable child list the processor groups are built on, and the
// observer set and lock it uses.
#include <mutex>
#include <set>
#include <vector>

// One mutex, not recursive.
class CppLock {
public:
    CppLock() = default;
    CppLock(const CppLock&) = delete;
    CppLock& operator=(const CppLock&) = delete;
    virtual ~CppLock() = default;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

class IObserver {
public:
    // The observed object is being destroyed; the observer must forget it.
    virtual void BeforeObserverableDie() {}
    virtual ~IObserver() = default;
};

// A set of observers, each at most once, in address order. Destruction tells
// every observer still registered.
template <class T>
class Observable {
public:
    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable()
    {
        for (T* observer : m_observers)
            observer->BeforeObserverableDie();
    }

    void addObserver(T* observer) { m_observers.insert(observer); }
    void removeObserver(T* observer) { m_observers.erase(observer); }
    const std::set<T*>& observers() const { return m_observers; }

private:
    std::set<T*> m_observers;
};

template <class T>
class IVectorObserver : public IObserver {
public:
    virtual void WillInsertEntry(int index, T item) {}
    virtual void EntryReplaced(int index, T item) {}
    virtual void EntryInserted(int index, T item) {}
    virtual void EntryRemoved(int index, T item) {}
    virtual void EntriesExchanged(int first, int second) {}
};

// A list of pointers whose every change runs under the list mutex and is told
// to the observers (also under it). When it owns its elements, removed and
// replaced items are deleted, and the rest with the list, last first.
// Indices are the callers' to keep valid; observers must not call back into
// the list.
template <class T>
class ObservableVector : public Observable<IVectorObserver<T>> {
public:
    ObservableVector() = default;
    ~ObservableVector() override
    {
        if (m_ownsElements)
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
                delete *it;
        m_items.clear();
    }

    virtual void Replace(int index, const T& item)
    {
        std::lock_guard guard(m_lock);
        T old = m_items[static_cast<size_t>(index)];
        m_items[static_cast<size_t>(index)] = item;
        for (auto* observer : this->observers())
            observer->EntryReplaced(index, item);
        if (m_ownsElements && old != nullptr)
            delete old;
    }

    virtual void Insert(int index, const T& item)
    {
        std::lock_guard guard(m_lock);
        for (auto* observer : this->observers())
            observer->WillInsertEntry(index, item);
        m_items.insert(m_items.begin() + index, item);
        for (auto* observer : this->observers())
            observer->EntryInserted(index, item);
    }

    virtual void Remove(int index)
    {
        std::lock_guard guard(m_lock);
        T removed = m_items[static_cast<size_t>(index)];
        m_items.erase(m_items.begin() + index);
        for (auto* observer : this->observers())
            observer->EntryRemoved(index, removed);
        if (m_ownsElements && removed != nullptr)
            delete removed;
    }

    virtual void Exchange(int first, int second)
    {
        if (first == second)
            return;
        std::lock_guard guard(m_lock);
        std::swap(m_items[static_cast<size_t>(first)], m_items[static_cast<size_t>(second)]);
        for (auto* observer : this->observers())
            observer->EntriesExchanged(first, second);
    }

    virtual void PushBack(const T& item) { Insert(size(), item); }

    int size() const { return static_cast<int>(m_items.size()); }
    T at(int index) const { return m_items[static_cast<size_t>(index)]; }
    const std::vector<T>& items() const { return m_items; }
    bool ownsElements() const { return m_ownsElements; }
    void setOwnsElements(bool owns) { m_ownsElements = owns; }
    CppLock& listLock() { return m_lock; }

protected:
    CppLock m_lock;
    std::vector<T> m_items;
    bool m_ownsElements = false;
};
