// Runs the statements the reader (sqlparse.h) made of a batch against the
// state, as SQL Server runs them: the batch's variables are checked before
// anything runs; a name that does not resolve ends the batch (Msg 208, 207,
// 4104), other errors end their statement only; SELECT answers from the
// tables it names, with its columns, conditions, order and TOP; INSERT,
// UPDATE and DELETE write the product's tables.

#include <algorithm>
#include <map>
#include <set>

#include <cstdio>

#include "journal.h"
#include "machine.h"
#include "profile.h"
#include "sqlsources.h"
#include "text.h"

namespace sim {

namespace {

struct Value {
  bool null = true;
  bool number = false;
  std::string text;     // a binary value: 0x and its bytes in hexadecimal, as sqlcmd shows it
  bool binary = false;
};

Value Text(std::string text) { return {false, false, std::move(text)}; }
Value Int(long long n) { return {false, true, std::to_string(n)}; }
Value Bool(bool b) { return Int(b ? 1 : 0); }

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool IsInteger(const std::string& text) {
  const std::string t = Trim(text);
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  if (i >= t.size()) return false;
  for (; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// A security identifier ("S-1-5-32-544") as Windows stores it: revision,
// count of subauthorities, the authority in six bytes big-endian, each
// subauthority in four bytes little-endian; "" when the text is none.
std::string SidBytes(const std::string& text) {
  const std::vector<std::string> parts = Split(Upper(text), "-");
  if (parts.size() < 3 || parts.size() > 17 || parts[0] != "S" || parts[1] != "1") return "";
  std::vector<unsigned long long> numbers;
  for (size_t k = 2; k < parts.size(); ++k) {
    if (parts[k].empty() || parts[k].size() > 15 || parts[k].find_first_not_of("0123456789") != std::string::npos)
      return "";
    numbers.push_back(std::stoull(parts[k]));
  }
  if (numbers[0] >= (1ULL << 48)) return "";
  std::string bytes{1, static_cast<char>(numbers.size() - 1)};
  for (int shift = 40; shift >= 0; shift -= 8) bytes += static_cast<char>((numbers[0] >> shift) & 0xFF);
  for (size_t k = 1; k < numbers.size(); ++k) {
    if (numbers[k] > 0xFFFFFFFFULL) return "";
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((numbers[k] >> shift) & 0xFF);
  }
  return bytes;
}

std::string Hex(const std::string& bytes) {
  std::string out = "0x";
  char two[3];
  for (char c : bytes) {
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

// The security identifier's text of the binary value SidBytes makes; ""
// when the value is no security identifier.
std::string SidText(const Value& v) {
  if (!v.binary || v.text.size() < 2 + 16 || (v.text.size() - 2) % 2 != 0) return "";
  std::string bytes;
  for (size_t k = 2; k < v.text.size(); k += 2) bytes += static_cast<char>(std::stoi(v.text.substr(k, 2), nullptr, 16));
  const size_t count = static_cast<unsigned char>(bytes[1]);
  if (bytes[0] != 1 || bytes.size() != 8 + 4 * count) return "";
  unsigned long long authority = 0;
  for (size_t k = 2; k < 8; ++k) authority = (authority << 8) | static_cast<unsigned char>(bytes[k]);
  std::string text = "S-1-" + std::to_string(authority);
  for (size_t k = 0; k < count; ++k) {
    unsigned long sub = 0;
    for (int b = 3; b >= 0; --b) sub = (sub << 8) | static_cast<unsigned char>(bytes[8 + 4 * k + b]);
    text += "-" + std::to_string(sub);
  }
  return text;
}

SqlFault Fault(int number, int level, int state, std::string text, bool abort = true) {
  return {number, level, state, std::move(text), abort};
}

long long AsInt(const Value& v) {
  if (v.number || IsInteger(v.text)) return std::stoll(Trim(v.text));
  throw Fault(245, 16, 1, "Conversion failed when converting the varchar value '" + v.text + "' to data type int.",
              false);
}

// Characters, not bytes: the functions count in characters.
std::wstring W(const std::string& s) { return Wide(s); }
std::string U(const std::wstring& s) { return Utf8(s); }

// The length a character type names: nvarchar(260) 260; 0 for (max); the
// default when it names none (30 in CONVERT, 1 in a declaration).
size_t TypeLength(const std::string& type, size_t none) {
  const size_t open = type.find('(');
  if (open == std::string::npos) return none;
  if (type.compare(open, 5, "(max)") == 0) return 0;
  return static_cast<size_t>(std::stoul(type.substr(open + 1)));
}

bool IsCharType(const std::string& type) { return type.find("char") != std::string::npos; }

// A text cut to what a character type of that length holds, as assignment
// and CONVERT cut it without a word.
Value Fitted(Value v, size_t length) {
  if (v.null || length == 0) return v;
  const std::wstring w = W(v.text);
  if (w.size() > length) v.text = U(w.substr(0, length));
  return v;
}

// LIKE with %, _ and [...], blind to case as the server's collation is.
bool Like(const std::wstring& text, size_t t, const std::wstring& pattern, size_t p) {
  while (p < pattern.size()) {
    const wchar_t c = pattern[p];
    if (c == L'%') {
      for (size_t k = t; k <= text.size(); ++k)
        if (Like(text, k, pattern, p + 1)) return true;
      return false;
    }
    if (t >= text.size()) return false;
    if (c == L'[') {
      const size_t close = pattern.find(L']', p + 1);
      if (close == std::wstring::npos) return false;
      std::wstring set = pattern.substr(p + 1, close - p - 1);
      const bool negate = !set.empty() && set[0] == L'^';
      if (negate) set.erase(0, 1);
      bool found = false;
      for (size_t k = 0; k < set.size(); ++k) {
        if (k + 2 < set.size() && set[k + 1] == L'-') {
          found = found || (towupper(text[t]) >= towupper(set[k]) && towupper(text[t]) <= towupper(set[k + 2]));
          k += 2;
        } else {
          found = found || towupper(text[t]) == towupper(set[k]);
        }
      }
      if (found == negate) return false;
      p = close + 1;
      ++t;
      continue;
    }
    if (c != L'_' && towupper(c) != towupper(text[t])) return false;
    ++p, ++t;
  }
  return t == text.size();
}

// <0, 0, >0; numbers as numbers, texts blind to case and trailing blanks.
int Compare(const Value& a, const Value& b) {
  if (a.number || b.number) {
    const long long x = AsInt(a), y = AsInt(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const std::string x = TrimRight(a.text), y = TrimRight(b.text);
  if (SameText(x, y)) return 0;
  return LessText(x, y) ? -1 : 1;
}

// The messages of a statement are out already; it ends the batch.
struct Silent {};

// ---------------------------------------------------------------- runner

class Runner {
 public:
  explicit Runner(SqlSession& s) : s_(s) {}

  void Run(const std::vector<SqlStatement>& statements) {
    if (!Compile(statements)) return;
    for (const SqlStatement& st : statements)
      if (!Execute(st)) return;
  }

 private:
  // A statement's tables, by the names its columns may be qualified with.
  struct Tables {
    std::vector<SqlTableRead> reads;
    std::vector<std::string> names;      // the alias, else the object's last part
    std::vector<std::string> written;    // the object as written
  };
  // A row of the joined tables: each table's row, -1 for the empty row of a LEFT JOIN.
  using Combo = std::vector<long>;

  void Raise(const SqlFault& f, int line) {
    s_.out.Message(f.number, f.level, f.state, s_.serverName, line, f.text);
  }

  // ------------------------------------------------ before anything runs

  // Every variable a statement uses is declared before, once.
  bool Compile(const std::vector<SqlStatement>& statements) {
    std::set<std::string> declared;
    try {
      for (const SqlStatement& st : statements) Declared(st, declared);
    } catch (const SqlFault& f) {
      Raise(f, compileLine_);
      return false;
    }
    return true;
  }

  void Use(const std::string& variable, int line, const std::set<std::string>& declared) {
    if (declared.count(Lower(variable))) return;
    compileLine_ = line;
    throw Fault(137, 15, 2, "Must declare the scalar variable \"" + variable + "\".");
  }

  void Declared(const SqlExprPtr& e, const std::set<std::string>& declared) {
    if (!e) return;
    if (e->kind == SqlExpr::kVariable) Use(e->text, e->line, declared);
    if (e->kind == SqlExpr::kGlobal && !KnownGlobal(e->text)) Use(e->text, e->line, declared);
    for (const SqlExprPtr& a : e->args) Declared(a, declared);
    if (e->select) Declared(*e->select, declared);
  }

  void Declared(const SqlSelect& sel, const std::set<std::string>& declared) {
    Declared(sel.top, declared);
    for (const SqlItem& item : sel.items) {
      if (!item.variable.empty()) Use(item.variable, sel.line, declared);
      Declared(item.expr, declared);
    }
    for (const SqlSource& source : sel.sources) Declared(source.on, declared);
    Declared(sel.where, declared);
    for (const SqlOrder& o : sel.order) Declared(o.expr, declared);
  }

  void Declared(const SqlStatement& st, std::set<std::string>& declared) {
    switch (st.kind) {
      case SqlStatement::kDeclare:
        for (size_t k = 0; k < st.names.size(); ++k) {
          const std::string& name = st.names[k];
          if (k < st.args.size()) Declared(st.args[k], declared);
          if (!declared.insert(Lower(name)).second) {
            compileLine_ = st.line;
            throw Fault(134, 15, 1, "The variable name '" + name + "' has already been declared. Variable names must "
                                    "be unique within a query batch or stored procedure.");
          }
        }
        return;
      case SqlStatement::kSetVariable:
      case SqlStatement::kRegRead:
        for (const std::string& name : st.names) Use(name, st.line, declared);
        break;
      default:
        break;
    }
    if (st.select) Declared(*st.select, declared);
    for (const auto& row : st.values)
      for (const SqlExprPtr& e : row) Declared(e, declared);
    for (const SqlExprPtr& e : st.args) Declared(e, declared);
    Declared(st.condition, declared);
    for (const SqlStatement& inner : st.body) Declared(inner, declared);
  }

  static bool KnownGlobal(const std::string& name) {
    return name == "@@servicename" || name == "@@servername" || name == "@@spid";
  }

  // ---------------------------------------------------------- statements

  // False when the batch ends here.
  bool Execute(const SqlStatement& st) {
    try {
      Do(st);
    } catch (const SqlFault& f) {
      Raise(f, st.line);
      return !f.abort;
    } catch (const Silent&) {
      return false;
    }
    return !ended_;
  }

  void Do(const SqlStatement& st) {
    switch (st.kind) {
      case SqlStatement::kSelect: return Select(*st.select);
      case SqlStatement::kInsert: return Insert(st);
      case SqlStatement::kUpdate: return Update(st);
      case SqlStatement::kDelete: return Delete(st);
      case SqlStatement::kDeclare:
        for (size_t k = 0; k < st.names.size(); ++k) {
          vars_[Lower(st.names[k])] = Value{};
          types_[Lower(st.names[k])] = st.types[k];
          if (k < st.args.size() && st.args[k]) Assign(st.names[k], Eval(*st.args[k], nullptr, {}));
        }
        return;
      case SqlStatement::kSetVariable: return Assign(st.names[0], Eval(*st.args[0], nullptr, {}));
      case SqlStatement::kSetNocount: s_.nocount = st.on; return;
      case SqlStatement::kPrint: {
        const Value v = Eval(*st.args[0], nullptr, {});
        s_.out.Line(v.null ? "" : v.text);
        return;
      }
      case SqlStatement::kIf: {
        if (Truth(*st.condition, nullptr, {}) == 1) {
          if (!Execute(st.body[0])) ended_ = true;
        } else if (st.body.size() > 1) {
          if (!Execute(st.body[1])) ended_ = true;
        }
        return;
      }
      case SqlStatement::kBlock:
        for (const SqlStatement& inner : st.body)
          if (!Execute(inner)) {
            ended_ = true;
            return;
          }
        return;
      case SqlStatement::kUse: {
        const std::string& name = st.names[0];
        if (!IsSystemDatabase(name) && !s_.server.FindDatabase(name))
          throw Fault(911, 16, 1, "Database '" + name + "' does not exist. Make sure that the name is entered correctly.");
        s_.database = name;
        return;
      }
      case SqlStatement::kDropDatabase: return DropDatabase(st.names[0]);
      case SqlStatement::kCreateDatabase: return CreateDatabase(st.names[0]);
      case SqlStatement::kRegRead: return RegRead(st);
      case SqlStatement::kExecText: return ExecText(Eval(*st.args[0], nullptr, {}));
      case SqlStatement::kExecProcedure: return ExecProcedure(st);
    }
  }

  void Assign(const std::string& variable, Value v) {
    const std::string key = Lower(variable);
    const std::string type = types_[key];
    if (!v.null && (type == "int" || type == "bigint" || type == "smallint" || type == "tinyint" || type == "bit"))
      v = Int(AsInt(v));
    else if (!v.null && IsCharType(type))
      v = Fitted(Text(v.text), TypeLength(type, 1));
    vars_[key] = v;
  }

  void DropDatabase(const std::string& name) {
    Database* db = s_.server.FindDatabase(name);
    const bool owner = db && db->FindUserOfLogin(s_.login) && SameText(db->FindUserOfLogin(s_.login)->name, "dbo");
    if (!db || !(s_.CanCreateDatabases() || owner))
      throw Fault(3701, 11, 1, "Cannot drop the database '" + name +
                                   "', because it does not exist or you do not have permission.", false);
    if (SameText(s_.database, name))
      throw Fault(3702, 16, 4, "Cannot drop database \"" + name + "\" because it is currently in use.", false);
    RemoveDatabaseAndFiles(s_, name);
  }

  // Its files where the server puts new ones.
  void CreateDatabase(const std::string& name) {
    if (!s_.CanCreateDatabases())
      throw Fault(262, 14, 1, "CREATE DATABASE permission denied in database '" + s_.database + "'.", false);
    if (s_.server.FindDatabase(name) || IsSystemDatabase(name))
      throw Fault(1801, 16, 3, "Database '" + name + "' already exists. Choose a different database name.", false);
    Database db;
    db.name = name;
    db.files.push_back({"ROWS", name, s_.server.dataPath + name + ".mdf"});
    db.files.push_back({"LOG", name + "_log", s_.server.logPath + name + "_log.ldf"});
    db.users.push_back({"dbo", s_.login});
    s_.server.databases.push_back(db);
    s_.changed = true;
  }

  // The value of the instance's own registry key it knows: Setup's SQLPath.
  void RegRead(const SqlStatement& st) {
    const std::string root = st.args[0]->text, key = st.args[1]->text, value = st.args[2]->text;
    Value v;
    if (SameText(root, "HKEY_LOCAL_MACHINE") && SameText(key, "SOFTWARE\\Microsoft\\MSSQLServer\\Setup") &&
        SameText(value, "SQLPath"))
      v = Text(s_.server.root);
    Assign(st.names[0], v);
  }

  void ExecText(const Value& text) {
    if (text.null || Trim(text.text).empty()) return;
    SqlLexed lexed = LexSql(text.text, s_.quotedIdentifiers);
    std::optional<SqlSyntaxError> error = lexed.error;
    size_t reached = 0;
    if (!error && !lexed.tokens.empty() && !AnswerBatch(s_, lexed.tokens, reached))
      error = IncorrectSyntaxNear(lexed.tokens, reached);
    if (!error) return;
    NoteNoRule(Trim(text.text));
    for (const auto& m : error->messages) s_.out.Message(m.number, 15, 1, s_.serverName, error->line, m.text);
  }

  // The procedure called with the values of its arguments, answered by the
  // rules that know it, as they answer the call written with those values.
  void ExecProcedure(const SqlStatement& st) {
    std::string call = "exec " + st.names[0];
    for (size_t k = 0; k < st.args.size(); ++k) {
      const Value v = Eval(*st.args[k], nullptr, {});
      std::string literal = v.null ? "NULL" : v.number || v.binary ? v.text : "N'";
      if (!v.null && !v.number && !v.binary) {
        for (char c : v.text) literal += c == '\'' ? std::string("''") : std::string(1, c);
        literal += "'";
      }
      call += (k ? ", " : " ") + literal;
    }
    SqlLexed lexed = LexSql(call, s_.quotedIdentifiers);
    size_t reached = 0;
    if (!lexed.error && (AnswerXpBatch(s_, lexed.tokens, reached) || AnswerDatabaseBatch(s_, lexed.tokens, reached)))
      return;
    std::optional<SqlSyntaxError> error = lexed.error ? lexed.error : IncorrectSyntaxNear(lexed.tokens, reached);
    NoteNoRule(call);
    for (const auto& m : error->messages) s_.out.Message(m.number, 15, 1, s_.serverName, st.line, m.text);
  }

  void Affected(size_t count) {
    if (!s_.nocount) s_.out.Affected(count);
  }

  // ------------------------------------------------------------ tables

  void Open(const SqlName& name, const std::string& alias, Tables& tables) {
    SqlTableRead read;
    SqlFault fault;
    if (!ReadTable(s_, name, read, fault)) throw fault;
    tables.reads.push_back(std::move(read));
    tables.names.push_back(alias.empty() ? name.parts.back() : alias);
    tables.written.push_back(name.written);
  }

  // Finds every column the expression names among the tables.
  void Bind(SqlExpr& e, const Tables& tables) {
    for (const SqlExprPtr& a : e.args) Bind(*a, tables);
    if (e.kind != SqlExpr::kColumn) return;
    e.source = e.column = -1;
    const std::string full = e.qualifier.empty() ? e.text : e.qualifier + "." + e.text;
    for (size_t t = 0; t < tables.reads.size(); ++t) {
      if (!e.qualifier.empty() && !SameText(e.qualifier, tables.names[t]) && !SameText(e.qualifier, tables.written[t]))
        continue;
      const std::vector<Column>& columns = tables.reads[t].columns;
      for (size_t c = 0; c < columns.size(); ++c) {
        if (!SameText(columns[c].name, e.text)) continue;
        if (e.source >= 0) throw Fault(209, 16, 1, "Ambiguous column name '" + e.text + "'.");
        e.source = static_cast<int>(t);
        e.column = static_cast<int>(c);
      }
      if (!e.qualifier.empty() && e.source < 0) throw Fault(207, 16, 1, "Invalid column name '" + e.text + "'.");
      if (!e.qualifier.empty()) return;
    }
    if (e.source >= 0) return;
    if (!e.qualifier.empty())
      throw Fault(4104, 16, 1, "The multi-part identifier \"" + full + "\" could not be bound.");
    throw Fault(207, 16, 1, "Invalid column name '" + e.text + "'.");
  }

  bool HasColumn(const SqlExpr& e) const {
    if (e.kind == SqlExpr::kColumn) return true;
    for (const SqlExprPtr& a : e.args)
      if (HasColumn(*a)) return true;
    return false;
  }

  // ------------------------------------------------------- expressions

  Value ColumnValue(const SqlExpr& e, const Tables* tables, const Combo& combo) {
    if (!tables || e.source < 0 || static_cast<size_t>(e.source) >= combo.size())
      throw Fault(128, 15, 1, "The name \"" + e.text + "\" is not permitted in this context. Valid expressions are "
                              "constants, constant expressions, and (in some contexts) variables. Column names are "
                              "not permitted.");
    const long row = combo[e.source];
    if (row < 0) return Value{};
    const SqlTableRead& read = tables->reads[e.source];
    const Cell& cell = read.rows[row][e.column];
    if (!cell) return Value{};
    return {false, read.columns[e.column].numeric, *cell};
  }

  Value Eval(const SqlExpr& e, const Tables* tables, const Combo& combo) {
    auto arg = [&](size_t k) { return Eval(*e.args[k], tables, combo); };
    switch (e.kind) {
      case SqlExpr::kString: return Text(e.text);
      case SqlExpr::kNumber: return IsInteger(e.text) ? Int(std::stoll(e.text)) : Value{false, true, e.text};
      case SqlExpr::kNull: return Value{};
      case SqlExpr::kColumn: return ColumnValue(e, tables, combo);
      case SqlExpr::kVariable: return vars_[e.text];
      case SqlExpr::kGlobal:
        if (e.text == "@@servicename") return Text(s_.server.ServiceName());
        if (e.text == "@@servername") return Text(s_.serverName);
        return Int(52);
      case SqlExpr::kCountStar: return Int(count_);
      case SqlExpr::kNegate: {
        const Value v = arg(0);
        return v.null ? v : Int(-AsInt(v));
      }
      case SqlExpr::kArithmetic: return Arithmetic(e.text, arg(0), arg(1));
      case SqlExpr::kCall: return Call(e, tables, combo);
      case SqlExpr::kSubquery: {
        std::vector<Column> columns;
        const auto rows = RunSelect(*e.select, columns);
        if (columns.size() != 1)
          throw Fault(116, 16, 1, "Only one expression can be specified in the select list when the subquery is not "
                                  "introduced with EXISTS.");
        if (rows.size() > 1)
          throw Fault(512, 16, 1, "Subquery returned more than 1 value. This is not permitted when the subquery follows "
                                  "=, !=, <, <= , >, >= or when the subquery is used as an expression.", false);
        return rows.empty() ? Value{} : rows[0][0];
      }
      default: {
        const int t = Truth(e, tables, combo);
        return t < 0 ? Value{} : Bool(t == 1);
      }
    }
  }

  static Value Arithmetic(const std::string& op, const Value& a, const Value& b) {
    if (a.null || b.null) return Value{};
    if (op == "+" && !a.number && !b.number) return Text(a.text + b.text);
    const long long x = AsInt(a), y = AsInt(b);
    if (op == "+") return Int(x + y);
    if (op == "-") return Int(x - y);
    if (op == "*") return Int(x * y);
    if (y == 0) throw Fault(8134, 16, 1, "Divide by zero error encountered.", false);
    return Int(op == "/" ? x / y : x % y);
  }

  Value Call(const SqlExpr& e, const Tables* tables, const Combo& combo) {
    std::vector<Value> a;
    for (const SqlExprPtr& x : e.args) a.push_back(Eval(*x, tables, combo));
    const std::string& f = e.text;
    auto anyNull = [&]() {
      for (const Value& v : a)
        if (v.null) return true;
      return false;
    };
    if (f == "isnull") return a[0].null ? a[1] : a[0];
    if (f == "coalesce") {
      for (const Value& v : a)
        if (!v.null) return v;
      return Value{};
    }
    // SQL Server asks Windows for the name of a security identifier, whether
    // or not a login has it: the machine's name of a built-in account.
    if (f == "suser_sname") {
      if (a.empty()) return Text(s_.login);
      const std::string name = AccountNameOfSid(SidText(a[0]));
      return name.empty() ? Value{} : Text(name);
    }
    if (f == "sid_binary") {
      const std::string bytes = a[0].null ? "" : SidBytes(a[0].text);
      if (bytes.empty()) return Value{};
      Value v = Text(Hex(bytes));
      v.binary = true;
      return v;
    }
    if (f == "db_name") {
      if (a.empty()) return Text(s_.database);
      const std::string name = a[0].null ? "" : DatabaseNameOf(s_.server, static_cast<int>(AsInt(a[0])));
      return name.empty() ? Value{} : Text(name);
    }
    if (f == "db_id") {
      const int id = DatabaseId(s_.server, a.empty() ? s_.database : a[0].text);
      return (a.empty() || !a[0].null) && id ? Int(id) : Value{};
    }
    if (f == "has_dbaccess") {
      if (a[0].null) return Value{};
      if (IsSystemDatabase(a[0].text)) return Int(SameText(a[0].text, "model") ? s_.IsSysadmin() : 1);
      const Database* db = s_.server.FindDatabase(a[0].text);
      return db ? Bool(s_.HasDbAccess(*db)) : Value{};
    }
    if (f == "convert") {
      if (a[0].null) return a[0];
      const std::string& type = e.qualifier;
      if (IsCharType(type)) return Fitted(Text(a[0].text), TypeLength(type, 30));
      return Int(AsInt(a[0]));
    }
    if (f == "serverproperty") return ServerProperty(a[0]);
    if (f == "is_srvrolemember") return IsServerRoleMember(a[0], a.size() > 1 ? &a[1] : nullptr);
    if (f == "object_id") return ObjectId(a[0]);
    if (anyNull()) return Value{};
    if (f == "quotename") return QuoteName(a[0], a.size() > 1 ? a[1] : Text("["));
    const std::wstring s = W(a[0].text);
    if (f == "upper") return Text(Upper(a[0].text));
    if (f == "lower") return Text(Lower(a[0].text));
    if (f == "len") return Int(static_cast<long long>(W(TrimRight(a[0].text)).size()));
    if (f == "reverse") return Text(U(std::wstring(s.rbegin(), s.rend())));
    if (f == "ltrim") return Text(U(s.substr(std::min(s.find_first_not_of(L' '), s.size()))));
    if (f == "rtrim") return Text(TrimRight(a[0].text));
    if (f == "left" || f == "right") {
      const long long n = AsInt(a[1]);
      if (n < 0) throw Fault(536, 16, 1, "Invalid length parameter passed to the " + Upper(f) + " function.", false);
      const size_t k = std::min(static_cast<size_t>(n), s.size());
      return Text(U(f == "left" ? s.substr(0, k) : s.substr(s.size() - k)));
    }
    if (f == "substring") {
      long long start = AsInt(a[1]), length = AsInt(a[2]);
      if (length < 0) throw Fault(537, 16, 1, "Invalid length parameter passed to the substring function.", false);
      long long end = start + length;
      start = std::max(start, 1LL);
      if (end <= start || start > static_cast<long long>(s.size())) return Text("");
      return Text(U(s.substr(start - 1, std::min<long long>(end - start, s.size() - (start - 1)))));
    }
    if (f == "charindex") {
      const std::wstring find = W(Upper(a[0].text)), in = W(Upper(a[1].text));
      size_t from = a.size() > 2 ? static_cast<size_t>(std::max(AsInt(a[2]) - 1, 0LL)) : 0;
      const size_t at = find.empty() ? std::wstring::npos : in.find(find, from);
      return Int(at == std::wstring::npos ? 0 : static_cast<long long>(at) + 1);
    }
    if (f == "replace") {
      const std::wstring find = W(a[1].text), with = W(a[2].text);
      if (find.empty()) return a[0];
      std::wstring out, upper = W(Upper(a[0].text)), upperFind = W(Upper(a[1].text));
      size_t k = 0;
      for (size_t at; (at = upper.find(upperFind, k)) != std::wstring::npos; k = at + find.size())
        out += s.substr(k, at - k) + with;
      return Text(U(out + s.substr(k)));
    }
    throw Fault(195, 15, 10, "'" + f + "' is not a recognized built-in function name.");
  }

  // IS_SRVROLEMEMBER('role' [, 'login']): 1 or 0; NULL for a role or a
  // login the server does not have. Without a login it is the session's,
  // which counts the groups it came in with, as Windows tells the server
  // about the caller's groups; a login given by name is asked of its own
  // memberships (the caller's own, again with its groups).
  Value IsServerRoleMember(const Value& role, const Value* login) {
    if (role.null || !IsServerRole(s_.server, role.text)) return Value{};
    if (!login) return Bool(SameText(role.text, "public") || s_.IsMemberOf(role.text));
    if (login->null) return Value{};
    const Login* known = s_.server.FindLogin(login->text);
    if (!known) return Value{};
    if (SameText(role.text, "public")) return Bool(true);
    if (SameText(known->name, s_.login)) return Bool(s_.IsMemberOf(role.text));
    return Bool(s_.server.IsMember(role.text, known->name));
  }

  // The properties of the instance the state knows; NULL for any other
  // name, as SQL Server answers a property it does not have.
  Value ServerProperty(const Value& name) {
    if (name.null) return Value{};
    const std::string& p = name.text;
    const std::string service = s_.server.ServiceName();
    const bool named = !SameText(service, "MSSQLSERVER");
    if (SameText(p, "InstanceDefaultDataPath")) return s_.server.dataPath.empty() ? Value{} : Text(s_.server.dataPath);
    if (SameText(p, "InstanceDefaultLogPath")) return s_.server.logPath.empty() ? Value{} : Text(s_.server.logPath);
    if (SameText(p, "ServerName")) return Text(s_.serverName);
    if (SameText(p, "InstanceName")) return named ? Text(service) : Value{};
    if (SameText(p, "MachineName")) {
      const size_t slash = s_.serverName.find('\\');
      return Text(s_.serverName.substr(0, slash));
    }
    return Value{};
  }

  // The object a name of up to three parts (database.schema.object,
  // written with or without quotes) names, seen from the current database:
  // its id, or NULL when the database or the object is not there or cannot
  // be opened, as OBJECT_ID answers without an error of its own.
  Value ObjectId(const Value& name) {
    if (name.null) return Value{};
    const SqlLexed lexed = LexSql(name.text, true);
    if (lexed.error) return Value{};
    SqlName object;
    bool wantName = true;
    for (const SqlToken& t : lexed.tokens) {
      if (t.kind == SqlToken::kSymbol && t.text == ".") {
        if (wantName) object.parts.push_back("");
        wantName = true;
      } else if ((t.kind == SqlToken::kWord || t.kind == SqlToken::kQuotedName) && wantName) {
        object.parts.push_back(t.value);
        wantName = false;
      } else {
        return Value{};
      }
    }
    if (wantName || object.parts.empty() || object.parts.size() > 3) return Value{};
    for (const std::string& part : object.parts)
      if (W(part).size() > 128) return Value{};
    for (size_t k = 0; k < object.parts.size(); ++k) object.written += (k ? "." : "") + object.parts[k];
    SqlTableRead read;
    SqlFault fault;
    if (!ReadTable(s_, object, read, fault)) return Value{};
    // Ids are stable for a name, as they are for an object that stays; the
    // catalog views' are negative.
    const std::string database = object.parts.size() == 3 && !object.parts[0].empty() ? object.parts[0] : s_.database;
    unsigned long hash = 5381;
    for (char c : Lower(database + "." + object.parts.back())) hash = hash * 33 + static_cast<unsigned char>(c);
    const long long id = static_cast<long long>(hash % 2000000000UL) + 1;
    const bool catalog = object.parts.size() >= 2 && SameText(object.parts[object.parts.size() - 2], "sys");
    return Int(catalog ? -id : id);
  }

  // The text as a delimited name: the closing character doubled inside;
  // NULL over 128 characters or for a quote character QUOTENAME does not take.
  static Value QuoteName(const Value& text, const Value& quote) {
    const std::wstring w = W(text.text);
    if (w.size() > 128 || W(quote.text).size() != 1) return Value{};
    wchar_t open = W(quote.text)[0], close;
    switch (open) {
      case L'[': case L']': open = L'['; close = L']'; break;
      case L'(': case L')': open = L'('; close = L')'; break;
      case L'<': case L'>': open = L'<'; close = L'>'; break;
      case L'{': case L'}': open = L'{'; close = L'}'; break;
      case L'"': case L'\'': case L'`': close = open; break;
      default: return Value{};
    }
    std::wstring out(1, open);
    for (wchar_t c : w) {
      out += c;
      if (c == close) out += c;
    }
    out += close;
    return Text(U(out));
  }

  // 1 true, 0 false, -1 unknown (a NULL took part).
  int Truth(const SqlExpr& e, const Tables* tables, const Combo& combo) {
    switch (e.kind) {
      case SqlExpr::kAnd: {
        const int a = Truth(*e.args[0], tables, combo);
        if (a == 0) return 0;
        const int b = Truth(*e.args[1], tables, combo);
        return b == 0 ? 0 : (a < 0 || b < 0 ? -1 : 1);
      }
      case SqlExpr::kOr: {
        const int a = Truth(*e.args[0], tables, combo);
        if (a == 1) return 1;
        const int b = Truth(*e.args[1], tables, combo);
        return b == 1 ? 1 : (a < 0 || b < 0 ? -1 : 0);
      }
      case SqlExpr::kNot: {
        const int a = Truth(*e.args[0], tables, combo);
        return a < 0 ? -1 : 1 - a;
      }
      case SqlExpr::kIsNull: return Eval(*e.args[0], tables, combo).null != e.negated;
      case SqlExpr::kExists: {
        std::vector<Column> columns;
        return !RunSelect(*e.select, columns).empty();
      }
      case SqlExpr::kCompare: {
        const Value a = Eval(*e.args[0], tables, combo), b = Eval(*e.args[1], tables, combo);
        if (a.null || b.null) return -1;
        const int c = Compare(a, b);
        const std::string& op = e.text;
        if (op == "=") return c == 0;
        if (op == "<>" || op == "!=") return c != 0;
        if (op == "<") return c < 0;
        if (op == ">") return c > 0;
        if (op == "<=" || op == "!>") return c <= 0;
        return c >= 0;
      }
      case SqlExpr::kLike: {
        const Value a = Eval(*e.args[0], tables, combo), p = Eval(*e.args[1], tables, combo);
        if (a.null || p.null) return -1;
        return Like(W(a.text), 0, W(p.text), 0) != e.negated;
      }
      case SqlExpr::kIn: {
        const Value a = Eval(*e.args[0], tables, combo);
        if (a.null) return -1;
        bool unknown = false;
        for (size_t k = 1; k < e.args.size(); ++k) {
          const Value b = Eval(*e.args[k], tables, combo);
          if (b.null) unknown = true;
          else if (Compare(a, b) == 0) return e.negated ? 0 : 1;
        }
        return unknown ? -1 : (e.negated ? 1 : 0);
      }
      default:
        throw Fault(4145, 15, 1, "An expression of non-boolean type specified in a context where a condition is "
                                 "expected.");
    }
  }

  // The type a result column of the expression has.
  Column TypeOf(const SqlExpr& e, const Tables& tables) const {
    switch (e.kind) {
      case SqlExpr::kColumn: return tables.reads[e.source].columns[e.column];
      case SqlExpr::kString: return {"", std::max<size_t>(1, CharCount(e.text)), false};
      case SqlExpr::kGlobal: return {"", 128, e.text == "@@spid"};
      case SqlExpr::kCall:
        if (e.text == "len" || e.text == "charindex" || e.text == "db_id" || e.text == "has_dbaccess" ||
            e.text == "object_id" || e.text == "is_srvrolemember")
          return {"", 11, true};
        if (e.text == "db_name" || e.text == "suser_sname" || e.text == "serverproperty") return {"", 128, false};
        if (e.text == "quotename") return {"", 258, false};
        if (e.text == "sid_binary") return {"", 2 + 2 * 85, false};  // varbinary(85), two digits a byte
        if (e.text == "convert") {
          if (!IsCharType(e.qualifier)) return {"", 11, true};
          const size_t length = TypeLength(e.qualifier, 30);
          // sqlcmd shows a (max) type 256 characters wide (SQLCMDMAXVARTYPEWIDTH).
          return {"", length == 0 ? 256 : length, false};
        }
        return TypeOf(*e.args[0], tables);
      case SqlExpr::kArithmetic: {
        const Column a = TypeOf(*e.args[0], tables), b = TypeOf(*e.args[1], tables);
        if (a.numeric || b.numeric) return {"", 11, true};
        return {"", a.width + b.width, false};
      }
      case SqlExpr::kVariable:
      case SqlExpr::kSubquery:
      case SqlExpr::kNull: return {"", 128, false};
      default: return {"", 11, true};
    }
  }

  // ------------------------------------------------------------ SELECT

  // assign: the items set their variables, row after row, each row seeing
  // what the rows before it assigned (SELECT @v = @v + ... adds up); no
  // rows come back.
  std::vector<std::vector<Value>> RunSelect(const SqlSelect& sel, std::vector<Column>& columns, bool assign = false) {
    Tables tables;
    for (const SqlSource& source : sel.sources) Open(source.table, source.alias, tables);
    for (const SqlSource& source : sel.sources)
      if (source.on) Bind(*source.on, tables);
    if (sel.where) Bind(*sel.where, tables);

    // The result columns: * for every column of its tables.
    struct Output {
      SqlExprPtr expr;
      int source = -1, column = -1;  // a column of *
      Column type;
    };
    std::vector<Output> outputs;
    bool aggregate = false;
    for (const SqlItem& item : sel.items) {
      if (item.star) {
        if (tables.reads.empty()) throw Fault(263, 16, 1, "Must specify table to select from.");
        bool found = false;
        for (size_t t = 0; t < tables.reads.size(); ++t) {
          if (!item.starOf.empty() && !SameText(item.starOf, tables.names[t])) continue;
          found = true;
          for (size_t c = 0; c < tables.reads[t].columns.size(); ++c)
            outputs.push_back({nullptr, static_cast<int>(t), static_cast<int>(c), tables.reads[t].columns[c]});
        }
        if (!found)
          throw Fault(4104, 16, 1, "The multi-part identifier \"" + item.starOf + "\" could not be bound.");
        continue;
      }
      Bind(*item.expr, tables);
      Column type = TypeOf(*item.expr, tables);
      // A column keeps its name as the query writes it; an expression has none.
      type.name = !item.alias.empty() ? item.alias : item.expr->kind == SqlExpr::kColumn ? item.expr->text : "";
      outputs.push_back({item.expr, -1, -1, type});
      aggregate = aggregate || item.expr->kind == SqlExpr::kCountStar;
    }
    if (aggregate) {
      for (const Output& o : outputs) {
        if (o.expr && o.expr->kind != SqlExpr::kCountStar && HasColumn(*o.expr))
          throw Fault(8120, 16, 1, "Column '" + FirstColumn(*o.expr, tables) + "' is invalid in the select list "
                                   "because it is not contained in either an aggregate function or the GROUP BY clause.");
        if (!o.expr)
          throw Fault(8120, 16, 1, "Column '" + tables.names[o.source] + "." + o.type.name + "' is invalid in the "
                                   "select list because it is not contained in either an aggregate function or the "
                                   "GROUP BY clause.");
      }
    }
    // ORDER BY names a result column by its alias, or any column of the tables.
    std::vector<int> orderItem(sel.order.size(), -1);
    for (size_t k = 0; k < sel.order.size(); ++k) {
      const SqlExpr& o = *sel.order[k].expr;
      if (o.kind == SqlExpr::kColumn && o.qualifier.empty())
        for (size_t i = 0; i < sel.items.size() && orderItem[k] < 0; ++i)
          if (!sel.items[i].alias.empty() && SameText(sel.items[i].alias, o.text)) orderItem[k] = static_cast<int>(i);
      if (orderItem[k] < 0) Bind(*sel.order[k].expr, tables);
    }

    // The rows of the joined tables that the conditions let through.
    std::vector<Combo> combos(1);
    for (size_t t = 0; t < tables.reads.size(); ++t) {
      std::vector<Combo> next;
      for (const Combo& c : combos) {
        bool matched = false;
        for (size_t r = 0; r < tables.reads[t].rows.size(); ++r) {
          Combo joined = c;
          joined.push_back(static_cast<long>(r));
          if (sel.sources[t].on && Truth(*sel.sources[t].on, &tables, joined) != 1) continue;
          matched = true;
          next.push_back(joined);
        }
        if (!matched && sel.sources[t].leftJoin) {
          Combo empty = c;
          empty.push_back(-1);
          next.push_back(empty);
        }
      }
      combos = std::move(next);
    }
    if (sel.where)
      std::erase_if(combos, [&](const Combo& c) { return Truth(*sel.where, &tables, c) != 1; });

    columns.clear();
    for (const Output& o : outputs) columns.push_back(o.type);
    std::vector<std::vector<Value>> rows;
    auto project = [&](const Combo& c) {
      std::vector<Value> row;
      for (const Output& o : outputs) {
        if (o.expr) {
          row.push_back(Eval(*o.expr, &tables, c));
        } else {
          const long r = c[o.source];
          const Cell& cell = r < 0 ? Cell() : tables.reads[o.source].rows[r][o.column];
          row.push_back(cell ? Value{false, o.type.numeric, *cell} : Value{});
        }
      }
      return row;
    };
    if (assign && !aggregate) {
      std::vector<std::pair<std::vector<Value>, Combo>> keyed;
      for (const Combo& c : combos) {
        std::vector<Value> keys;
        for (const SqlOrder& o : sel.order) keys.push_back(Eval(*o.expr, &tables, c));
        keyed.push_back({std::move(keys), c});
      }
      std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
        for (size_t k = 0; k < sel.order.size(); ++k) {
          const Value &a = x.first[k], &b = y.first[k];
          const int c = a.null && b.null ? 0 : a.null ? -1 : b.null ? 1 : Compare(a, b);
          if (c != 0) return sel.order[k].descending ? c > 0 : c < 0;
        }
        return false;
      });
      if (sel.top) {
        const long long n = AsInt(Eval(*sel.top, nullptr, {}));
        if (n >= 0 && static_cast<size_t>(n) < keyed.size()) keyed.resize(static_cast<size_t>(n));
      }
      for (const auto& k : keyed) {
        const std::vector<Value> row = project(k.second);
        for (size_t i = 0; i < row.size(); ++i) Assign(sel.items[i].variable, row[i]);
      }
      return rows;
    }
    if (aggregate) {
      count_ = static_cast<long long>(combos.size());
      rows.push_back(project(Combo(tables.reads.size(), -1)));
      for (size_t i = 0; assign && i < rows[0].size(); ++i) Assign(sel.items[i].variable, rows[0][i]);
      if (assign) rows.clear();
    } else {
      std::vector<std::pair<std::vector<Value>, std::vector<Value>>> keyed;  // order keys, row
      for (const Combo& c : combos) {
        std::vector<Value> row = project(c), keys;
        for (size_t k = 0; k < sel.order.size(); ++k)
          keys.push_back(orderItem[k] >= 0 ? row[orderItem[k]] : Eval(*sel.order[k].expr, &tables, c));
        keyed.push_back({std::move(keys), std::move(row)});
      }
      std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
        for (size_t k = 0; k < sel.order.size(); ++k) {
          const Value &a = x.first[k], &b = y.first[k];
          const int c = a.null && b.null ? 0 : a.null ? -1 : b.null ? 1 : Compare(a, b);
          if (c != 0) return sel.order[k].descending ? c > 0 : c < 0;
        }
        return false;
      });
      for (auto& k : keyed) rows.push_back(std::move(k.second));
    }
    if (sel.top) {
      const long long n = AsInt(Eval(*sel.top, nullptr, {}));
      if (n >= 0 && static_cast<size_t>(n) < rows.size()) rows.resize(static_cast<size_t>(n));
    }
    return rows;
  }

  std::string FirstColumn(const SqlExpr& e, const Tables& tables) const {
    if (e.kind == SqlExpr::kColumn) return tables.names[e.source] + "." + tables.reads[e.source].columns[e.column].name;
    for (const SqlExprPtr& a : e.args)
      if (HasColumn(*a)) return FirstColumn(*a, tables);
    return "";
  }

  void Select(const SqlSelect& sel) {
    size_t assigned = 0;
    for (const SqlItem& item : sel.items) assigned += item.variable.empty() ? 0 : 1;
    if (assigned > 0 && assigned < sel.items.size())
      throw Fault(141, 15, 1, "A SELECT statement that assigns a value to a variable must not be combined with "
                              "data-retrieval operations.");
    std::vector<Column> columns;
    const auto rows = RunSelect(sel, columns, assigned > 0);
    if (assigned > 0) return;
    ResultSet result{columns, {}};
    for (const auto& row : rows) {
      std::vector<Cell> cells;
      for (const Value& v : row) cells.push_back(v.null ? Cell() : Cell(v.text));
      result.rows.push_back(std::move(cells));
    }
    s_.out.Table(result, !s_.nocount);
  }

  // ------------------------------------------------ INSERT, UPDATE, DELETE

  SqlTableRead& Writable(const SqlName& name, Tables& tables) {
    Open(name, "", tables);
    SqlTableRead& read = tables.reads.back();
    if (!read.database)
      throw Fault(259, 16, 1, "Ad hoc updates to system catalogs are not allowed.", false);
    return read;
  }

  // The places of the named columns in the table, each named once.
  std::vector<size_t> ColumnPlaces(const std::vector<std::string>& names, const SqlTableRead& read) {
    std::vector<size_t> places;
    bool unknown = false;
    for (const std::string& name : names) {
      size_t found = read.columns.size();
      for (size_t c = 0; c < read.columns.size(); ++c)
        if (SameText(read.columns[c].name, name)) found = c;
      if (found == read.columns.size()) {
        Raise(Fault(207, 16, 1, "Invalid column name '" + name + "'."), line_);
        unknown = true;
      } else if (std::find(places.begin(), places.end(), found) != places.end()) {
        throw Fault(264, 16, 1, "The column name '" + read.columns[found].name + "' is specified more than once in "
                                "the SET clause or column list of an INSERT. A column cannot be assigned more than one "
                                "value in the same clause. Modify the clause to make sure that a column is updated "
                                "only once. If this statement updates or inserts columns into a view, column "
                                "aliasing can conceal the duplication in your code.");
      }
      places.push_back(found);
    }
    if (unknown) throw Silent{};
    return places;
  }

  static void SetCell(std::vector<std::string>& row, const std::string& column, const Value& v) {
    std::erase_if(row, [&](const std::string& cell) {
      const size_t eq = cell.find('=');
      return eq != std::string::npos && SameText(cell.substr(0, eq), column);
    });
    if (!v.null) row.push_back(column + "=" + v.text);
  }

  void Insert(const SqlStatement& st) {
    line_ = st.line;
    Tables tables;
    SqlTableRead& read = Writable(st.table, tables);
    std::vector<std::string> names = st.columns;
    if (names.empty())
      for (const Column& c : read.columns) names.push_back(c.name);
    const std::vector<size_t> places = ColumnPlaces(names, read);
    for (const auto& values : st.values) {
      if (values.size() > places.size())
        throw Fault(110, 15, 1, "There are fewer columns in the INSERT statement than values specified in the VALUES "
                                "clause. The number of values in the VALUES clause must match the number of columns "
                                "specified in the INSERT statement.");
      if (values.size() < places.size())
        throw Fault(109, 15, 1, "There are more columns in the INSERT statement than values specified in the VALUES "
                                "clause. The number of values in the VALUES clause must match the number of columns "
                                "specified in the INSERT statement.");
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& values : st.values) {
      std::vector<std::string> row{read.table};
      for (size_t k = 0; k < values.size(); ++k) SetCell(row, read.columns[places[k]].name, Eval(*values[k], nullptr, {}));
      rows.push_back(std::move(row));
    }
    for (auto& row : rows) read.database->rows.push_back(std::move(row));
    s_.changed = true;
    Affected(rows.size());
  }

  // The rows of the table the condition lets through.
  std::vector<size_t> Matching(const SqlStatement& st, Tables& tables) {
    if (st.condition) Bind(*st.condition, tables);
    std::vector<size_t> rows;
    for (size_t r = 0; r < tables.reads[0].rows.size(); ++r)
      if (!st.condition || Truth(*st.condition, &tables, Combo{static_cast<long>(r)}) == 1) rows.push_back(r);
    return rows;
  }

  void Update(const SqlStatement& st) {
    line_ = st.line;
    Tables tables;
    SqlTableRead& read = Writable(st.table, tables);
    const std::vector<size_t> places = ColumnPlaces(st.columns, read);
    for (const SqlExprPtr& v : st.values[0]) Bind(*v, tables);
    const std::vector<size_t> rows = Matching(st, tables);
    std::vector<std::vector<Value>> values;
    for (size_t r : rows) {
      std::vector<Value> set;
      for (const SqlExprPtr& v : st.values[0]) set.push_back(Eval(*v, &tables, Combo{static_cast<long>(r)}));
      values.push_back(std::move(set));
    }
    for (size_t k = 0; k < rows.size(); ++k)
      for (size_t c = 0; c < places.size(); ++c)
        SetCell(read.database->rows[read.rowAt[rows[k]]], read.columns[places[c]].name, values[k][c]);
    if (!rows.empty()) s_.changed = true;
    Affected(rows.size());
  }

  void Delete(const SqlStatement& st) {
    line_ = st.line;
    Tables tables;
    SqlTableRead& read = Writable(st.table, tables);
    const std::vector<size_t> rows = Matching(st, tables);
    std::vector<size_t> places;
    for (size_t r : rows) places.push_back(read.rowAt[r]);
    std::sort(places.rbegin(), places.rend());
    for (size_t at : places) read.database->rows.erase(read.database->rows.begin() + static_cast<std::ptrdiff_t>(at));
    if (!rows.empty()) s_.changed = true;
    Affected(rows.size());
  }

 private:
  SqlSession& s_;
  std::map<std::string, Value> vars_;
  std::map<std::string, std::string> types_;
  long long count_ = 0;
  int compileLine_ = 1;
  int line_ = 1;
  bool ended_ = false;
};

}  // namespace

bool AnswerStatements(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached) {
  auto statements = ParseStatements(tokens, reached);
  if (!statements) return false;
  Runner(session).Run(*statements);
  return true;
}

}  // namespace sim
