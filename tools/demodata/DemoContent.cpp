/*
 * Builds the fixed demo data of the comic: the comics-and-shorts feed as served, an earlier
 * snapshot of it, a news feed, an author list and a JSON notice list. Everything comes from
 * constant tables and fixed UTC timestamps, and video identifiers and drawing seeds are derived
 * from indices, so every call returns the same entries. allComics and allShorts are the shared
 * source for both feeds. comicsFeed layers later corrections, deletions and an entry without an
 * identifier on top of them, while snapshot keeps only the uncorrected entries created before the
 * snapshot moment. Links hold the host placeholder, which FeedWriter substitutes when it writes
 * the document.
 */
#include "tools/demodata/DemoContent.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace zorvane::demo {

namespace {

// One three-panel strip: its title and three panel lines, each line starting with a speaker letter
// from the key below.
struct Gag {
    const char* title;
    std::array<const char*, 3> lines;
};

// Z: Zorvane, P: Pim, O: Grandma Ossa, D: Dot.
constexpr Gag kGags[] = {
    { "Moon Cheese",
      { "Z: Grandma, is the moon really made of cheese?", "O: We live on the moon, dear.",
        "Z: Then why is the fridge empty?" } },
    { "Firmware",
      { "P: Updating firmware. Please wait.", "Z: How long will it take?", "P: Estimated time remaining: yes." } },
    { "Gravity Day",
      { "Z: Low gravity is the best!", "D: Tweet. I am a bird. I am offended.", "Z: Flap harder, Dot." } },
    { "Homework", { "O: Did you finish your homework?", "Z: Pim ate it.", "P: I only eat batteries. And homework." } },
    { "Stargazing",
      { "Z: Which star is ours?", "O: The big bright one.", "Z: They are ALL big and bright from here!" } },
    { "Weather Report", { "P: Today's forecast: no weather.", "Z: Again?", "P: There is no air, Zorvane." } },
    { "Crater Golf", { "Z: Hole in one!", "O: Every crater is a hole, dear.", "Z: Then I am a champion!" } },
    { "Snack Time", { "D: Tweet.", "Z: Dot wants a cracker.", "P: Dot wants MY cracker." } },
    { "Recharge", { "P: Battery at three percent.", "Z: Go and plug in!", "P: Cannot. Too tired." } },
    { "Earthrise", { "Z: The Earth looks so tiny.", "O: And yet it sends so many tourists.", "Z: Hide the snacks!" } },
    { "Moonwalk", { "Z: Watch my moonwalk!", "P: All walking here is moonwalking.", "Z: So I am always cool." } },
    { "Spring Cleaning", { "O: Clean your room!", "Z: It is dust. We live on dust.", "O: Then dust it." } },
    { "Robot Jokes", { "P: Knock knock.", "Z: Who is there?", "P: 01101011. Ha. Ha." } },
    { "Sleepover", { "Z: Can Pim sleep over?", "O: He lives here.", "Z: Best sleepover ever!" } },
    { "Rocket Science", { "Z: I am building a rocket!", "P: It is a cardboard box.", "Z: Not with that attitude." } },
    { "Lost Socks", { "Z: Where do lost socks go?", "O: To Earth.", "Z: That explains SO much." } },
    { "Bird Watching", { "Z: Dot is the only bird on the moon.", "D: Tweet.", "Z: So she wins every bird contest." } },
    { "Picture Day", { "P: Say cheese!", "Z: MOON cheese!", "O: Do not start that again." } },
    { "Hiccups", { "Z: Hic! Whoa, I float!", "O: Hold your breath, dear.", "Z: We have... no... air!" } },
    { "Alarm Clock", { "P: Beep. Beep. Beep.", "Z: Five more minutes!", "P: A lunar day lasts a month." } },
    { "Nap Time", { "O: I am only resting my eyes.", "Z: For two weeks?", "O: They are long eyes." } },
    { "Tides", { "Z: Why does the Earth have tides?", "O: We pull on its oceans.", "Z: Let's pull harder!" } },
    { "Art Class", { "Z: I drew you, Grandma!", "O: It is a circle.", "Z: Exactly!" } },
    { "Space Mail", { "P: You have mail.", "Z: Who is it from?", "P: You. Three weeks ago. It says hi." } },
    { "Treasure Map", { "Z: X marks the spot!", "O: Every crater looks like an X.", "Z: Then we are rich!" } },
    { "Duet", { "D: Tweet tweet.", "P: Beep beep.", "Z: The moon's only band." } },
    { "Ice Cream",
      { "Z: Ice cream melts so fast on Earth.", "O: Up here it never melts.", "Z: It never arrives, either." } },
    { "Bedtime Story", { "O: Once upon a time...", "Z: On the moon?", "O: Where else is there?" } },
    { "Shadow Puppets", { "Z: Look, a bunny!", "P: The sun is behind you.", "Z: A VERY big bunny." } },
    { "Assembly Day", { "Z: Happy birthday, Pim!", "P: I was assembled, not born.", "Z: Happy assembly day!" } },
    { "Meteor Shower", { "O: Meteor shower tonight!", "Z: Do I need an umbrella?", "O: You need a helmet." } },
    { "Hide and Seek", { "Z: Ready or not!", "P: I am behind the only rock.", "Z: Found you." } },
};
// Suffixes added to a gag's title each time the whole gag table has been used and starts over;
// allComics picks one by how many times it has wrapped.
constexpr const char* kTakes[] = { "", " (Encore)", " (Once More)" };

// Zero-pads to two digits so entry numbers line up as text: 3 becomes "03", while 11 stays "11".
std::string pad2(int n)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

std::string dayText(long long seconds)
{
    // The first ten characters of the formatted timestamp are its date part, "yyyy-MM-dd", which
    // names comic ids, picture files and page links.
    return DemoContent::formatDate(seconds).substr(0, 10);
}

std::string host()
{
    // Links keep the placeholder instead of a real address; FeedWriter::write later replaces it
    // with whatever host it is given.
    return "http://" + std::string(DemoContent::kHost);
}

std::string webSite()
{
    return "https://" + std::string(DemoContent::kWebHost);
}

// Made-up video identifiers: eleven characters from the site's alphabet.
std::string videoId(unsigned n)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // The start value depends only on n, so each n always yields the same identifier; each loop
    // pass applies one xorshift step and uses state % 64 to pick one of the 64 alphabet
    // characters.
    unsigned state = 0x9e3779b9u * (n + 7);
    std::string id;
    for (int i = 0; i < 11; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        id += kAlphabet[state % 64];
    }
    return id;
}

// Both bounds come from date() with hour zero, so they fall on midnight UTC and the loop's
// 86400-second steps stay on day boundaries.
const long long kFirstComic = DemoContent::date(2026, 5, 4);
const long long kLastComic = DemoContent::date(2026, 12, 11);
// The snapshot stands as of this moment.
const long long kSnapshotTime = DemoContent::date(2026, 11, 28);

// A strip as the snapshot holds it, plus the version the served feed carries instead when the two
// differ.
struct Comic {
    DemoEntry entry;
    std::optional<DemoEntry> correction; // the served entry when it differs
};

std::vector<Comic> allComics()
{
    std::vector<Comic> comics;
    int index = 0;
    // Walks every day in the inclusive range; index counts only publishing days, so it numbers the
    // strips in order.
    for (long long day = kFirstComic; day <= kLastComic; day += 86400) {
        std::tm tm {};
        time_t t = static_cast<time_t>(day);
        gmtime_r(&t, &tm);
        // In std::tm, weekdays 1, 3 and 5 are Monday, Wednesday and Friday; every other day is
        // skipped and does not advance index.
        if (tm.tm_wday != 1 && tm.tm_wday != 3 && tm.tm_wday != 5)
            continue;
        // The gag cycles through the 32-entry table, and the take suffix changes each time the
        // table wraps. For example, index 40 takes gag 40 % 32 = 8, "Recharge", and take (40 / 32)
        // % 3 = 1, so its title is "Recharge (Encore)".
        const Gag& gag = kGags[index % std::size(kGags)];
        const std::string date = dayText(day);
        DemoEntry e;
        e.id = "zorvane-comic-" + date;
        e.title = std::string(gag.title) + kTakes[(index / std::size(kGags)) % std::size(kTakes)];
        // Each strip is published at 06:00 UTC on its day.
        e.created = day + 6 * 3600;
        e.updated = e.created;
        e.category = "comic";
        e.picture = "images/comics/zorvane-" + date + ".png";
        // The enclosure points at the drawn picture on the demo server, and the alternate link
        // points at the strip's page on the web site.
        e.links = { { "enclosure", host() + "/" + e.picture }, { "alternate", webSite() + "/comics/" + date } };
        e.lines.assign(gag.lines.begin(), gag.lines.end());
        // The drawing seed grows with index, so every strip gets its own seed.
        e.seed = static_cast<unsigned>(index * 7919 + 13);
        e.authors = { "Mira Quell" };

        Comic comic { e, std::nullopt };
        // A few strips were redrawn after the snapshot was made: the served
        // feed carries them again with a later update time and a new title.
        if (index % 15 == 5 && e.created < kSnapshotTime) {
            DemoEntry fixed = e;
            fixed.title += " (Redrawn)";
            fixed.updated = DemoContent::date(2026, 12, 2 + index % 7, 9, 30);
            comic.correction = fixed;
        }
        // Two strips were withdrawn: the served feed marks them deleted.
        if (index == 10 || index == 40) {
            DemoEntry gone = e;
            gone.updated = DemoContent::date(2026, 12, 3, 10);
            // The deletion time equals the new update time, so readers see both changes at one
            // moment.
            gone.deleted = gone.updated;
            comic.correction = gone;
        }
        comics.push_back(std::move(comic));
        ++index;
    }
    return comics;
}

// A short's title and its blurb as plain text; allShorts wraps the blurb in a paragraph.
struct ShortSpec {
    const char* title;
    const char* blurb;
};

constexpr ShortSpec kShorts[] = {
    { "Moon Cheese Cook-Off", "Zorvane and Grandma Ossa try to make cheese out of moon dust." },
    { "Pim Learns to Dance", "One robot, one song, seventeen firmware updates." },
    { "Dot's First Flight", "The only bird on the moon finally takes off. Sort of." },
    { "Crater Golf Championship", "Every hole is a hole in one." },
    { "The Sock Expedition", "Where do lost socks go? Zorvane finds out." },
    { "Earthrise Picnic", "Sandwiches, a blanket and a planet coming up." },
    { "Beep-Tweet Duet", "The moon's only band plays its only song." },
    { "Cardboard Rocket", "A box, some tape and a lot of attitude." },
    { "Grandma's Long Nap", "Two weeks of resting her eyes, sped up." },
    { "Meteor Umbrella", "Zorvane tests umbrella designs. Helmets win." },
    { "Assembly Day Party", "Pim's birthday, with cake made of batteries." },
};

// The player links of the shorts: mostly watch pages of the video site, with
// variants that a reader must tell apart (no "v" pair, another site first,
// the short-link host, a pair with a second "=").
std::vector<DemoLink> shortLinks(unsigned i)
{
    const std::string id = videoId(i);
    const std::string watch = "https://www.youtube.com/watch?";
    // Each index from 0 to 8 gives a different link shape, as the comment above describes; every
    // later index falls to the default case.
    switch (i) {
    case 0: return { { "alternate", watch + "v=" + id + "&t=10" } };
    case 1: return { { "alternate", watch + "feature=share&v=" + id } };
    case 2: return { { "alternate", webSite() + "/shorts/dots-first-flight" }, { "alternate", watch + "v=" + id } };
    case 3: return { { "alternate", watch + "list=PLzorvaneShorts" } };
    case 4: return { { "alternate", webSite() + "/shorts/sock-expedition.html" } };
    // The second watch link uses videoId(105), so this entry carries two different "v" values.
    case 5: return { { "alternate", watch + "v=" + id }, { "alternate", watch + "v=" + videoId(100 + i) } };
    case 6: return { { "alternate", "https://m.youtube.com/watch?v=" + id + "&t=3" } };
    case 7: return { { "alternate", "https://youtu.be/" + id } };
    // Appending "=x" puts a second "=" into the value of the "v" pair.
    case 8: return { { "alternate", watch + "v=" + id + "=x" } };
    // This case serves indices 9 and 10; for example, index 10 gives "&t=50".
    default: return { { "alternate", watch + "v=" + id + "&t=" + std::to_string(5 * i) } };
    }
}

std::vector<DemoEntry> allShorts()
{
    std::vector<DemoEntry> shorts;
    for (unsigned i = 0; i < std::size(kShorts); ++i) {
        DemoEntry e;
        e.id = "zorvane-short-" + pad2(static_cast<int>(i + 1));
        e.title = kShorts[i].title;
        // Shorts appear every 21 days at 17:00 UTC, counted from the first short.
        e.created = DemoContent::date(2026, 5, 13, 17) + static_cast<long long>(i) * 21 * 86400;
        e.updated = e.created;
        e.category = "video";
        e.picture = "images/shorts/short-" + pad2(static_cast<int>(i + 1)) + ".png";
        // The enclosure link comes first, followed by the player links in the order shortLinks
        // returns them.
        e.links = { { "enclosure", host() + "/" + e.picture } };
        for (const DemoLink& link : shortLinks(i))
            e.links.push_back(link);
        e.content = std::string("<p>") + kShorts[i].blurb + "</p>";
        e.authors = { "Tobin Ash" };
        e.seed = 4000 + i;
        shorts.push_back(std::move(e));
    }
    return shorts;
}

// A strict less-than on creation time; with stable_sort, entries created at the same second keep
// their insertion order.
bool byCreated(const DemoEntry& a, const DemoEntry& b)
{
    return a.created < b.created;
}

} // namespace

long long DemoContent::date(int year, int month, int day, int hour, int minute)
{
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // timegm reads the fields as UTC and normalises out-of-range values, so the local time zone
    // never changes the result.
    return static_cast<long long>(timegm(&tm));
}

std::string DemoContent::formatDate(long long seconds)
{
    std::tm tm {};
    time_t t = static_cast<time_t>(seconds);
    gmtime_r(&t, &tm);
    char buffer[32];
    // The output form is always 20 characters, so the 32-byte buffer holds it.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::vector<DemoEntry> DemoContent::comicsFeed()
{
    std::vector<DemoEntry> entries;
    // Each strip is served as its correction when one exists, and as the original entry otherwise.
    for (const Comic& comic : allComics())
        entries.push_back(comic.correction ? *comic.correction : comic.entry);
    std::vector<DemoEntry> shorts = allShorts();
    // One short was taken down after the snapshot was made.
    shorts[3].updated = date(2026, 12, 4, 12);
    shorts[3].deleted = shorts[3].updated;
    entries.insert(entries.end(), shorts.begin(), shorts.end());
    // The sort orders the merged comics and shorts by creation time only; updated and deleted
    // times do not affect the order.
    std::stable_sort(entries.begin(), entries.end(), byCreated);

    // An entry that lost its identifier on the way: readers must skip it.
    DemoEntry stray;
    stray.title = "Untitled Draft";
    stray.created = date(2026, 12, 10, 8);
    stray.updated = stray.created;
    stray.category = "comic";
    stray.links = { { "enclosure", host() + "/images/comics/missing.png" } };
    entries.push_back(stray);
    return entries;
}

std::vector<DemoEntry> DemoContent::snapshot()
{
    std::vector<DemoEntry> entries;
    for (const Comic& comic : allComics()) {
        // snapshot reads comic.entry, never the correction, so redrawn titles and deletions stay
        // out; the stray entry is never added here.
        if (comic.entry.created < kSnapshotTime)
            entries.push_back(comic.entry);
    }
    for (const DemoEntry& e : allShorts()) {
        if (e.created < kSnapshotTime)
            entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(), byCreated);
    return entries;
}

std::vector<std::string> DemoContent::authors()
{
    // Every name used as a post author in posts() is in this list.
    return { "Mira Quell", "Tobin Ash", "Jun", "Sela Brook" };
}

namespace {

struct Post {
    const char* title;
    std::vector<std::string> authors;
    const char* body; // HTML; "{PICTURE}" marks where the post's picture goes
};

// Built on the first call and reused afterwards; the C++ language makes initialising this static
// local thread-safe.
const std::vector<Post>& posts()
{
    static const std::vector<Post> kPosts = {
        { "Welcome to the Moon",
          { "Mira Quell" },
          "<p>Hello and welcome! This is the first news post of Zorvane, a strip about a small moon dweller, a robot called Pim, Grandma Ossa and Dot, the only bird on the moon.</p>{PICTURE}"
          "<p>New strips go up every Monday, Wednesday and Friday. Read the whole archive on <a href=\"https://zorvane.example/comics\">our site</a>.</p>" },
        { "How a Strip Is Made",
          { "Mira Quell", "Tobin Ash" },
          "<p>People ask us how a strip comes together. It starts with a joke on a napkin, then a rough sketch, then the final drawing.</p>{PICTURE}"
          "<div><br></div><p>Tobin does the colours and Mira does the lettering. Pim does nothing at all, which is the joke.</p>" },
        { "The Shorts Are Here",
          { "Tobin Ash" },
          "<p>We made a short film! It is a minute long and has a dancing robot in it.</p>"
          "<iframe width=\"320\" height=\"180\" src=\"http://www.youtube.com/embed/ZvMoonDance\" frameborder=\"0\" allowfullscreen></iframe>"
          "<p>More shorts follow every three weeks. Tell us which character should get the next one.</p>" },
        { "Convention Season",
          { "Jun" },
          "<p>We will have a table at the comic fair this summer. Come by, say hi and get a sketch of the character of your choice.</p>{PICTURE}"
          "<p>We bring stickers, the first book and a very tired Pim costume.</p>" },
        { "Fan Art Friday",
          { "Sela Brook" },
          "<p>You sent us so much fan art that we had to make a whole post about it. Here is a favourite: Dot as a knight.</p>{PICTURE}"
          "<p>Send yours to <a href=\"mailto:art@zorvane.example\">art@zorvane.example</a> and it may show up in the next round.</p>" },
        { "Behind the Redraws",
          { "Mira Quell", "Jun" },
          "<p>Some older strips get redrawn now and then. The jokes stay, the lines get cleaner.</p>{PICTURE}"
          "<p>Jump to <a href=\"#notes\">the notes</a> for the full list.</p><p><a name=\"notes\"></a>Notes: the redrawn strips carry the word Redrawn in their titles.</p>" },
        { "A Quiet Week",
          { "Tobin Ash" },
          "<p>This is a quiet week on the moon. Nothing exploded, nobody floated away and the fridge is still empty.</p>" },
        { "The First Book",
          { "Mira Quell", "Tobin Ash" },
          "<p>Our first book is printed! It collects the first hundred strips and a story that only appears in print.</p>{PICTURE}"
          "<p>Find it in <a href=\"https://zorvane.example/store\">the store</a>, or ask at a shop near you.</p>" },
        { "Meet Dot",
          { "Sela Brook" },
          "<p>A short interview with the only bird on the moon. She said tweet. We think it went well.</p>{PICTURE}" },
        { "Holiday Schedule",
          { "Jun" },
          "<p>The strip takes a short break at the end of the year. Shorts and news posts keep coming, and a surprise waits in the new year.</p>{PICTURE}" },
        { "Questions and Answers",
          { "Mira Quell", "Sela Brook" },
          "<p>Is the moon made of cheese? No. Does Pim sleep? Only in a lunar night. Will Grandma Ossa ever wake up? Ask her after the nap.</p>{PICTURE}"
          "<p>Ask us more on <a href=\"https://zorvane.example/ask\">the question page</a>.</p>" },
        { "Two Hundred Strips",
          { "Tobin Ash", "Jun" },
          "<p>We just passed a big number. Thank you for reading, for writing and for telling your friends about a moon full of jokes.</p>{PICTURE}"
          "<p>Here is a picture from the party, with a cake made of batteries.</p>" },
    };
    return kPosts;
}

} // namespace

std::vector<DemoEntry> DemoContent::newsFeed()
{
    std::vector<DemoEntry> entries;
    const auto& all = posts();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Post& post = all[i];
        const std::string number = pad2(static_cast<int>(i + 1));
        DemoEntry e;
        e.id = "zorvane-news-" + number;
        e.title = post.title;
        // Posts appear every 18 days at 15:30 UTC.
        e.created = date(2026, 5, 20, 15, 30) + static_cast<long long>(i) * 18 * 86400;
        e.updated = e.created;
        e.authors = post.authors;
        e.seed = 9000 + static_cast<unsigned>(i);
        std::string body = post.body;
        // Only the first marker is replaced. Posts without a marker, the third and the seventh,
        // get no picture and no enclosure link.
        const std::size_t marker = body.find("{PICTURE}");
        if (marker != std::string::npos) {
            e.picture = "images/news/news-" + number + ".png";
            const std::string url = host() + "/" + e.picture;
            // One picture links to the full-size page; the others stand alone.
            std::string img = "<img src=\"" + url + "\" width=\"480\" height=\"270\"/>";
            // Index 4 is "Fan Art Friday"; only its image is wrapped in a link to the fan-art
            // page.
            if (i == 4)
                img = "<a href=\"" + webSite() + "/fan-art\">" + img + "</a>";
            // 9 is the length of "{PICTURE}", so exactly the marker is replaced.
            body.replace(marker, 9, img);
            // One post names a picture that the server does not have.
            e.links = { { "enclosure", i == 8 ? host() + "/images/news/missing.png" : url } };
        }
        // Every post gets its page link, placed after the enclosure when there is one.
        e.links.push_back({ "alternate", webSite() + "/news/" + number });
        e.content = body;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string DemoContent::notices()
{
    // A hand-written JSON array with the higher-numbered notice listed first; it holds no host
    // placeholder.
    return "[\n"
           "  {\"id\": \"zorvane-notice-2\", \"subject\": \"The first book is out\", "
           "\"content\": \"A hundred strips and a story that only appears in print.\", "
           "\"url\": \"https://zorvane.example/store\"},\n"
           "  {\"id\": \"zorvane-notice-1\", \"subject\": \"Welcome\", "
           "\"content\": \"New strips every Monday, Wednesday and Friday.\", "
           "\"url\": \"https://zorvane.example/comics\"}\n"
           "]\n";
}

} // namespace zorvane::demo
