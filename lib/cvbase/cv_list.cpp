#include "cv_list.h"

#include "cv_bug.h"
#include "cv_lock.h"
#include "cv_lock_p.h"
#include "cv_malloc.h"

#include <string.h>

namespace {

const char *const list_id_names[CV_LIST_ID_COUNT] = {
    "Unused",          "Sessions",        "Users",            "Hosts",
    "Services",        "Subscribers",     "Objects",          "Rules",
    "Pipes",           "Tunnels",         "Nat",              "Flows",
    "Connections",     "Interfaces",      "Routes",           "Dns",
    "Dhcp",            "Radius",          "Counters",         "Timers",
    "Events",          "Alarms",          "Classifier",       "Protocols",
    "CVDB API resource", "Applications",  "Ports",            "Addresses",
    "Networks",        "Vlans",           "Macs",             "Shaping",
    "Queues",          "Priorities",      "Quotas",           "Schedules",
    "Accounts",        "Groups",          "Roles",            "Licenses",
    "Configs",         "Strings",         "Names",            "Paths",
    "Clients",         "Servers",         "Cluster",          "Replication",
    "Backup",          "Capture",         "Statistics node",  "Statistics request",
    "Statistics reply", "Statistics field", "Statistics value", "Statistics graph",
    "Diagnostics",     "Transactions",    "Notices",          "Generic",
    "Commands",        "CVDB API fileserv", "Replies",        "Files",
    "Directories",     "Templates",       "Reports",          "Tasks",
    "Fields",          "Mappings",        "Sources",          "Queries",
    "Tables",          "Columns",         "Rows",             "Values",
    "Intervals",       "Periods",         "Thresholds",       "Masks",
    "Wildcards",       "Subitems",        "Durations",        "Merged",
    "Graphs",          "Totals",          "Peaks",            "Forecasts",
    "Pages",           "Charts",          "Logins",           "Inputs",
    "Scripts",         "Analyses",        "Buffers",          "Misc",
};

cv_lock_t list_lock;
cv_cache_t node_cache;
cv_cache_thread_t default_front;
u64 node_counts[CV_LIST_ID_COUNT];

const unsigned high_water = 100000;
const unsigned mid_water = 50000;
const unsigned low_water = 100;

void count(u32 id, s64 delta)
{
    CV_BUG_ON(id >= CV_LIST_ID_COUNT, "list id %u", id);
    __atomic_fetch_add(&node_counts[id], (u64)delta, __ATOMIC_RELAXED);
}

// Called with the list lock held.
cv_list_t *take_node(u32 id, void *data)
{
    cv_list_t *node = static_cast<cv_list_t *>(cv_cache_get(&default_front));
    if (!node)
        return nullptr;
    count(id, 1);
    node->id = id;
    node->next = node->prev = nullptr;
    node->data = data;
    return node;
}

// Called with the list lock held.
void give_node(cv_list_t *node)
{
    count(node->id, -1);
    node->id = 0;
    node->prev = CV_LIST_FREED_PREV;
    cv_cache_put(&default_front, node);
}

cv_list_t *merge(cv_list_t *a, cv_list_t *b, int (*cmp)(void *, void *, void *), void *user)
{
    cv_list_t *head = nullptr;
    cv_list_t *tail = nullptr;
    while (a || b) {
        cv_list_t *take;
        if (a && b)
            take = cmp(a->data, b->data, user) < 0 ? a : b;
        else
            take = a ? a : b;
        if (take == a)
            a = a->next;
        else
            b = b->next;
        take->prev = tail;
        take->next = nullptr;
        if (tail)
            tail->next = take;
        else
            head = take;
        tail = take;
    }
    return head;
}

} // namespace

cv_usage_desc_t cv_list_usage_desc = {"List usage <D>", CV_LIST_ID_COUNT, 10, nullptr};

bool cv_list_init(void)
{
    cv_lock_init(&list_lock, _cv_list_lock_id);
    cv_cache_init(&node_cache, "List Cache", 0, sizeof(cv_list_t), "cv_list_t");
    cv_cache_thread_init(&node_cache, &default_front, high_water, mid_water, low_water);
    return true;
}

void cv_list_exit(void)
{
    cv_lock_lock(&list_lock);
    cv_cache_thread_exit(&node_cache, &default_front);
    default_front.free = nullptr;
    default_front.count = 0;
    cv_cache_destroy(&node_cache);
    cv_lock_unlock(&list_lock);
}

void cv_list_thread_init(cv_cache_thread_t *t)
{
    cv_cache_thread_init(&node_cache, t, high_water, mid_water, low_water);
}

void cv_list_thread_exit(cv_cache_thread_t *t)
{
    cv_cache_thread_exit(&node_cache, t);
}

cv_list_t *cv_list_append(u32 id, cv_list_t *list, void *data)
{
    cv_lock_lock(&list_lock);
    cv_list_t *node = take_node(id, data);
    cv_lock_unlock(&list_lock);
    if (!node)
        return nullptr;
    if (!list)
        return node;
    cv_list_t *last = cv_list_last(list);
    last->next = node;
    node->prev = last;
    return list;
}

cv_list_t *cv_list_prepend(u32 id, cv_list_t *node, void *data)
{
    cv_lock_lock(&list_lock);
    cv_list_t *fresh = take_node(id, data);
    cv_lock_unlock(&list_lock);
    if (!fresh)
        return nullptr;
    fresh->next = node;
    if (node) {
        fresh->prev = node->prev;
        if (node->prev)
            node->prev->next = fresh;
        node->prev = fresh;
    }
    return fresh;
}

cv_list_t *cv_list_node_new(u32 id)
{
    cv_lock_lock(&list_lock);
    cv_list_t *node = take_node(id, nullptr);
    cv_lock_unlock(&list_lock);
    if (node)
        node->reserved = 0;
    return node;
}

cv_list_t *cv_list_copy(cv_list_t *list)
{
    cv_list_t *copy = nullptr;
    cv_lock_lock(&list_lock);
    for (cv_list_t *n = list; n; n = n->next) {
        cv_list_t *fresh = take_node(n->id, n->data);
        if (!fresh) {
            while (copy) {
                cv_list_t *next = copy->next;
                give_node(copy);
                copy = next;
            }
            break;
        }
        fresh->next = copy;
        if (copy)
            copy->prev = fresh;
        copy = fresh;
    }
    cv_lock_unlock(&list_lock);
    return cv_list_reverse(copy);
}

void cv_list_free(cv_list_t *list)
{
    cv_lock_lock(&list_lock);
    while (list) {
        cv_list_t *next = list->next;
        give_node(list);
        list = next;
    }
    cv_lock_unlock(&list_lock);
}

void cv_list_free_node(cv_list_t *node)
{
    if (!node)
        return;
    cv_lock_lock(&list_lock);
    give_node(node);
    cv_lock_unlock(&list_lock);
}

void cv_list_free_full(cv_list_t *list)
{
    if (!list)
        return;
    for (cv_list_t *n = list; n; n = n->next)
        cv_free(n->data);
    cv_list_free(list);
}

cv_list_t *cv_list_remove(cv_list_t *list, void *data)
{
    cv_list_t *node = cv_list_find(list, data);
    if (!node)
        return list;
    list = cv_list_unlink(list, node);
    cv_list_free_node(node);
    return list;
}

cv_list_t *cv_list_concat(cv_list_t *a, cv_list_t *b)
{
    if (!a)
        return b;
    if (b) {
        cv_list_t *last = cv_list_last(a);
        last->next = b;
        b->prev = last;
    }
    return a;
}

cv_list_t *cv_list_last(cv_list_t *list)
{
    if (list) {
        while (list->next)
            list = list->next;
    }
    return list;
}

unsigned cv_list_length(const cv_list_t *list)
{
    unsigned n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

cv_list_t *cv_list_find(cv_list_t *list, const void *data)
{
    for (; list; list = list->next) {
        if (list->data == data)
            return list;
    }
    return nullptr;
}

cv_list_t *cv_list_reverse(cv_list_t *list)
{
    cv_list_t *head = nullptr;
    while (list) {
        cv_list_t *next = list->next;
        list->next = list->prev;
        list->prev = next;
        head = list;
        list = next;
    }
    return head;
}

cv_list_t *cv_list_split(cv_list_t *node)
{
    if (node && node->prev) {
        node->prev->next = nullptr;
        node->prev = nullptr;
    }
    return node;
}

cv_list_t *cv_list_unlink(cv_list_t *head, cv_list_t *node)
{
    if (!node)
        return head;
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->next = node->prev = nullptr;
    return head;
}

cv_list_t *cv_list_sort(cv_list_t *list, int (*cmp)(void *a, void *b, void *user), void *user)
{
    const unsigned n = cv_list_length(list);
    if (n < 2)
        return list;
    cv_list_t *second = list;
    for (unsigned i = 0; i < (n + 1) / 2; ++i)
        second = second->next;
    cv_list_split(second);
    return merge(cv_list_sort(list, cmp, user), cv_list_sort(second, cmp, user), cmp, user);
}

const u64 *cv_list_usage(void)
{
    cv_list_usage_desc.row_names = list_id_names;
    return node_counts;
}
