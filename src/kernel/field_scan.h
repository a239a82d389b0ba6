// A fast stand-in for sscanf over the fields of kernel files.
#pragma once
#include <cstdlib>
#include <cstring>
#include <limits>

// Numbers and words of kernel files converted as the C library's sscanf with
// "%d", "%lu", "%ld", "%llu", "%lld", "%c" and "%s" converts them, at a fraction of its cost,
// for the files read for every process or device in every pass. Blanks before
// a number are skipped; digits with or without a minus whose value fits the
// field are converted here, anything else (a plus, a number out of range) by
// strtol, strtoul and their long long forms, which sscanf itself uses. `result()` is what sscanf
// returns: the conversions made, or -1 when the text ended before the first.
class field_scan {
  public:
    explicit field_scan(const char *s) : s_(s) {}
    bool c(char &v) {
        if (stopped_) return false;
        if (*s_ == 0) return input_ended();
        v = *s_++;
        return converted();
    }
    bool d(int &v) {
        return number(v,
                      [](const char *s, char **e) { return static_cast<int>(strtol(s, e, 10)); });
    }
    bool ld(long &v) {
        return number(v, [](const char *s, char **e) { return strtol(s, e, 10); });
    }
    bool lu(unsigned long &v) {
        return number(v, [](const char *s, char **e) { return strtoul(s, e, 10); });
    }
    bool lld(long long &v) {
        return number(v, [](const char *s, char **e) { return strtoll(s, e, 10); });
    }
    bool llu(unsigned long long &v) {
        return number(v, [](const char *s, char **e) { return strtoull(s, e, 10); });
    }
    // A character of the format: blanks before it are skipped.
    bool literal(char ch) {
        if (!start()) return false;
        if (*s_ != ch) return matching_failed();
        s_++;
        return true;
    }
    // "%<max>s": a word of at most max characters.
    bool word(char *to, size_t max) {
        if (!start()) return false;
        size_t n = 0;
        while (n < max && s_[n] && !blank(s_[n])) n++;
        memcpy(to, s_, n);
        to[n] = 0;
        s_ += n;
        return converted();
    }
    int result() const { return ended_ && done_ == 0 ? -1 : done_; }
    // Where the conversion stands ("%n").
    const char *at() const { return s_; }

  private:
    static bool blank(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
    static bool digit(char ch) { return ch >= '0' && ch <= '9'; }
    bool start() {
        if (stopped_) return false;
        while (blank(*s_)) s_++;
        return *s_ ? true : input_ended();
    }
    bool input_ended() {
        ended_ = stopped_ = true;
        return false;
    }
    bool matching_failed() {
        stopped_ = true;
        return false;
    }
    bool converted() {
        done_++;
        return true;
    }
    template <typename T, typename Slow> bool number(T &v, Slow slow) {
        if (!start()) return false;
        const char *p = s_;
        bool minus = *p == '-';
        if (minus) p++;
        // Up to 19 digits cannot overflow 64 bits; a longer number goes to strtoul.
        const char *first = p;
        unsigned long long x = 0;
        for (; digit(*p) && p - first < 19; p++) x = x * 10 + static_cast<unsigned>(*p - '0');
        if (p > first && !digit(*p) &&
            x <= static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
            // strtoul gives a minus number as its negation in unsigned arithmetic
            T t = static_cast<T>(x);
            v = minus ? static_cast<T>(T{0} - t) : t;
            s_ = p;
            return converted();
        }
        char *end;
        T y = slow(s_, &end);
        if (end == s_) return matching_failed();
        v = y;
        s_ = end;
        return converted();
    }

    const char *s_;
    int done_ = 0;
    bool ended_ = false, stopped_ = false;
};
