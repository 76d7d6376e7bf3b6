/*
 * Checks how CTACluster and CTAClusterList keep hosts and clusters apart by id. A cluster refuses
 * a second host with a known id, and Assign replaces its hosts as a whole. The list either refuses
 * a known cluster id or, when the second argument is true, sets the old entry's id to -1 and
 * appends a new one.
 */
#include "taapi/TACluster.h"

#include <gtest/gtest.h>

namespace {

TEST(TACluster, HostsAreUniqueByIdAndHaveTheirDefaults) {
    CTACluster cluster;
    CTAHost* host = cluster.AddHost(3);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->m_nCN, 1);
    EXPECT_EQ(host->m_nPKIType, 5);
    EXPECT_EQ(host->m_wPort, 0);
    host->m_strAddr = "127.0.0.1";
    EXPECT_EQ(cluster.AddHost(3), nullptr);
    ASSERT_EQ(cluster.m_hosts.size(), 1u);
    EXPECT_STREQ(cluster.m_hosts.front().m_strAddr, "127.0.0.1");
    EXPECT_EQ(cluster.m_nMatchYYSWeight, 20);
    EXPECT_EQ(cluster.m_nDefHost, -1);
}

TEST(TACluster, AssignCopiesFieldsAndHosts) {
    CTACluster a;
    a.m_nID = 7;
    a.m_strName = "trade";
    a.m_bSSLBalance = true;
    a.m_nSiteFactor = 4;
    a.AddHost(1)->m_wPort = 7708;
    a.AddHost(2);
    CTACluster b;
    // Host 9 must be gone after Assign, which shows that the hosts are replaced and not merged.
    b.AddHost(9);
    b.Assign(a);
    EXPECT_EQ(b.m_nID, 7);
    EXPECT_STREQ(b.m_strName, "trade");
    EXPECT_TRUE(b.m_bSSLBalance);
    EXPECT_EQ(b.m_nSiteFactor, 4);
    ASSERT_EQ(b.m_hosts.size(), 2u);
    EXPECT_EQ(b.m_hosts.front().m_wPort, 7708);
    EXPECT_EQ(b.FindHost(9), nullptr);
}

TEST(TAClusterList, ExistingIdIsRefusedOrRetired) {
    CTAClusterList list;
    CTACluster* first = list.AddCluster(1, false);
    ASSERT_NE(first, nullptr);
    first->m_strName = "old";
    EXPECT_EQ(list.AddCluster(1, false), nullptr);
    EXPECT_EQ(list.Size(), 1u);

    CTACluster* second = list.AddCluster(1, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->m_nID, -1);  // retired but kept: clients may still point at it
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(list.FindCluster(1), second);
    EXPECT_EQ(list.FirstActiveCluster(), second);
}

TEST(TAClusterList, FirstActiveSkipsRetiredClusters) {
    CTAClusterList list;
    EXPECT_EQ(list.FirstActiveCluster(), nullptr);
    list.AddCluster(5, false);
    // The list now holds ids -1 and 5; with 6 added next, the first active one is the second
    // entry.
    list.AddCluster(5, true);
    list.AddCluster(6, false);
    EXPECT_EQ(list.FirstActiveCluster()->m_nID, 5);
    EXPECT_EQ(list.FindCluster(-1)->m_nID, -1);
    int visited = 0;
    // The callback returns false on its second call, so ForEach must stop there and leave the
    // third cluster unvisited.
    list.ForEach([&](CTACluster&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);
}

}  // namespace
