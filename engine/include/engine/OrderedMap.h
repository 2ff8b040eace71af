// A map that looks keys up by hash and lists them in insertion order.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>

template <class K, class V>
class OrderedMap {
public:
    // Inserts a new key at the end, or overwrites the value of an existing one in place.
    void SetAt(const K& key, const V& value)
    {
        auto it = m_index.constFind(key);
        if (it != m_index.constEnd()) {
            m_items[*it].second = value;
            return;
        }
        m_index.insert(key, m_items.size());
        m_items.append(qMakePair(key, value));
    }
    bool Lookup(const K& key, V& value) const
    {
        auto it = m_index.constFind(key);
        if (it == m_index.constEnd()) return false;
        value = m_items[*it].second;
        return true;
    }
    bool Contains(const K& key) const { return m_index.contains(key); }
    qsizetype GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    void RemoveAll()
    {
        m_items.clear();
        m_index.clear();
    }
    QList<K> Keys() const
    {
        QList<K> keys;
        keys.reserve(m_items.size());
        for (const auto& item : m_items) keys.append(item.first);
        return keys;
    }
    const QList<QPair<K, V>>& Items() const { return m_items; }

private:
    QList<QPair<K, V>> m_items;
    QHash<K, qsizetype> m_index;
};
