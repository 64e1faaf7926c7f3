/*
 * Supplies the viewer simulator's made-up viewers, chat lines, questions, gifts and red-packet
 * sums from fixed tables. Every choice is an index drawn uniformly through pick() from the
 * generator the cast was given. Viewer ids join a random head to a per-cast counter. Gifts lean
 * toward the cheap end because the index is the smaller of two draws.
 */
#include "ViewerCast.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

const char* const kNames[] = {
    "张伟",
    "李娜",
    "王芳",
    "刘洋",
    "陈静",
    "杨帆",
    "赵磊",
    "黄晓明",
    "周婷",
    "吴昊",
    "徐丽",
    "孙强",
    "马超",
    "朱琳",
    "胡斌",
    "郭敏",
    "林涛",
    "何雪",
    "高峰",
    "罗丹",
    "股海老船长",
    "K线小学生",
    "均线信徒",
    "涨停敢死队",
    "价值投资不动摇",
    "满仓踏空的老李",
    "只做龙头不做跟风的小王同学",
    "慢慢变富🐢",
    "🚀一飞冲天",
    "韭菜也有春天🌱",
    "牛市来了🐂🐂🐂",
    "Kevin",
    "Alice Chen",
    "Tom_Trader",
    "Mike Zhang",
    "Grace",
    "Leo 📈",
    "Sophia Wang",
    "CandlestickCharlie",
    "Maximilian von Breakout-Hunter",
    "Jenny🌸",
    "David Li",
};

const char* const kChatLines[] = {
    "老师好！",
    "老师讲得太清楚了，终于看懂了",
    "这个位置是不是双底？",
    "放量突破了，能追吗？",
    "MACD金叉了，可以上车吗",
    "60日均线支撑很强啊",
    "缩量回调到位了吧",
    "今天大盘好弱，拉不动",
    "这根长下影线很漂亮",
    "头肩顶形态要小心了",
    "上影线太长，是不是要回调",
    "KDJ超买了，先减点仓",
    "量价背离怎么判断？",
    "谢谢老师，学到了",
    "请问止损一般设多少？",
    "这个缺口会不会回补？",
    "布林带收口了，要变盘了",
    "老师能再讲一遍均线多头排列吗",
    "跌破5日线就走，纪律第一",
    "今天又被主力洗出去了😭",
    "周线级别看还是上升趋势",
    "这是典型的旗形整理吧",
    "volume confirms the breakout 👍",
    "nice cup and handle here",
    "RSI divergence on the daily!",
    "666",
    "👍👍👍",
    "打卡📈",
    "换手率这么高是好事还是坏事？",
    "早盘冲高回落，尾盘会不会拉？",
};

const char* const kQuestions[] = {
    "老师，放量突破后回踩不破颈线，可以加仓吗？",
    "MACD顶背离出现后一般多久会回调？",
    "均线粘合之后怎么判断向上还是向下发散？",
    "长上影线出现在高位和低位分别代表什么？",
    "老师能讲讲筹码峰怎么看吗？",
    "缩量涨停第二天一般怎么操作？",
    "止损设在前低下方还是均线下方比较好？",
    "周线和日线信号矛盾时听谁的？",
    "What timeframe do you use to confirm a breakout?",
    "三角形整理的突破方向有什么规律吗？",
};

struct GiftKind {
    const char* id;
    const char* name;
    int64_t coins;
};

// Ordered from cheapest to dearest, which the smaller-of-two-draws skew in gift() relies on to
// make cheap gifts common.
const GiftKind kGifts[] = {
    {"1", "鲜花", 1},  {"2", "点赞", 2},   {"3", "掌声", 5},     {"4", "K线图", 10},
    {"5", "金牛", 66}, {"6", "火箭", 520}, {"7", "涨停板", 888},
};

const int kGiftCounts[] = {1, 1, 1, 2, 3, 5, 10, 66, 99};

const int64_t kRedPackets[] = {10, 20, 50, 66, 88, 100, 200, 520};

}  // namespace

ViewerCast::ViewerCast(std::mt19937& random, std::string baseUrl)
    : m_random(random), m_baseUrl(std::move(baseUrl)) {}

// Returns a uniform index in [0, count-1]; count must be at least 1, and every caller passes the
// size of a non-empty table.
size_t ViewerCast::pick(size_t count) {
    return std::uniform_int_distribution<size_t>(0, count - 1)(m_random);
}

SimulatedViewer ViewerCast::newViewer() {
    SimulatedViewer viewer;
    // The counter keeps ids apart; the random head keeps runs of the demo apart.
    const uint64_t head = 100 + pick(800);
    viewer.userId = "8" + std::to_string(head) + std::to_string(10000 + ++m_nextViewer);
    viewer.nickName = kNames[pick(std::size(kNames))];
    // Each sex has an even chance.
    viewer.sex = pick(2) == 0 ? "0" : "1";
    viewer.avatar = m_baseUrl + "img/viewer-" + viewer.userId + ".bmp";
    return viewer;
}

const char* ViewerCast::chatLine() {
    return kChatLines[pick(std::size(kChatLines))];
}

const char* ViewerCast::question() {
    return kQuestions[pick(std::size(kQuestions))];
}

SimulatedGift ViewerCast::gift() {
    // Cheap gifts far more often than expensive ones.
    const size_t kind = std::min(pick(std::size(kGifts)), pick(std::size(kGifts)));
    SimulatedGift gift;
    gift.giftId = kGifts[kind].id;
    gift.name = kGifts[kind].name;
    gift.coinsEach = kGifts[kind].coins;
    // Only kinds 0 to 2 come in multiples; kind 2 at 5 coins with count 66 costs 330 coins, and
    // every other kind always has count 1.
    gift.count = kind < 3 ? kGiftCounts[pick(std::size(kGiftCounts))] : 1;
    return gift;
}

int64_t ViewerCast::redPacketCoins() {
    // Uniform over the table, with no skew toward small sums.
    return kRedPackets[pick(std::size(kRedPackets))];
}

}  // namespace platform
