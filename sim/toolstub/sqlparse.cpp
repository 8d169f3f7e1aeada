#include "sqlparse.h"

#include <algorithm>
#include <set>

#include "text.h"

namespace sim {

namespace {

// The built-in functions the reader knows, with the number of arguments
// each takes (fewest, most).
struct Function {
  const char* name;
  size_t fewest, most;
};
constexpr Function kFunctions[] = {
    {"upper", 1, 1},     {"lower", 1, 1},    {"len", 1, 1},       {"left", 2, 2},         {"right", 2, 2},
    {"charindex", 2, 3}, {"reverse", 1, 1},  {"ltrim", 1, 1},     {"rtrim", 1, 1},        {"isnull", 2, 2},
    {"coalesce", 2, 99}, {"db_id", 0, 1},    {"db_name", 0, 1},   {"has_dbaccess", 1, 1}, {"suser_sname", 0, 1},
    {"substring", 3, 3}, {"replace", 3, 3},   {"quotename", 1, 2}, {"object_id", 1, 2},  {"serverproperty", 1, 1},
    {"sid_binary", 1, 1}, {"is_srvrolemember", 1, 2},
};

// The system procedures of logins, users and roles that a batch may call
// among other statements, with values computed before: their arguments are
// expressions (a variable as the member's name), and the call is answered by
// the rules that know the procedure (sqlcmd_dbrules.cpp).
constexpr const char* kMemberProcedures[] = {"sp_addrolemember", "sp_grantdbaccess", "sp_addsrvrolemember"};

bool IsMemberProcedure(const std::string& name) {
  for (const char* p : kMemberProcedures)
    if (SameText(p, name)) return true;
  return false;
}

const Function* FindFunction(const std::string& name) {
  for (const Function& f : kFunctions)
    if (SameText(f.name, name)) return &f;
  return nullptr;
}

class Parser {
 public:
  explicit Parser(const std::vector<SqlToken>& tokens) : t_(tokens) {}

  std::optional<std::vector<SqlStatement>> Batch() {
    std::vector<SqlStatement> statements;
    while (Skip(), i_ < t_.size()) {
      auto statement = Statement();
      if (!statement) return std::nullopt;
      statements.push_back(std::move(*statement));
    }
    return statements;
  }

  size_t furthest = 0;

 private:
  // ------------------------------------------------------------ tokens

  const SqlToken* At(size_t ahead = 0) const { return i_ + ahead < t_.size() ? &t_[i_ + ahead] : nullptr; }
  int Line() const { return i_ < t_.size() ? t_[i_].line : (t_.empty() ? 1 : t_.back().line); }
  void Advance() { furthest = std::max(furthest, ++i_); }
  void Skip() {
    while (IsSymbol(";")) Advance();
  }
  bool IsWord(const char* word, size_t ahead = 0) const {
    const SqlToken* t = At(ahead);
    return t && t->kind == SqlToken::kWord && SameText(t->text, word);
  }
  bool IsSymbol(const char* symbol, size_t ahead = 0) const {
    const SqlToken* t = At(ahead);
    return t && t->kind == SqlToken::kSymbol && t->text == symbol;
  }
  bool Word(const char* word) {
    if (!IsWord(word)) return false;
    Advance();
    return true;
  }
  bool Symbol(const char* symbol) {
    if (!IsSymbol(symbol)) return false;
    Advance();
    return true;
  }
  bool IsName(size_t ahead = 0) const {
    const SqlToken* t = At(ahead);
    return t && (t->kind == SqlToken::kQuotedName || (t->kind == SqlToken::kWord && !IsReservedWord(t->text)));
  }
  bool Name(std::string& name) {
    if (!IsName()) return false;
    name = At()->value;
    Advance();
    return true;
  }
  // Where the next statement may start: the end, a semicolon, a reserved word.
  bool AtStatementEnd() const {
    const SqlToken* t = At();
    return !t || (t->kind == SqlToken::kSymbol && t->text == ";") ||
           (t->kind == SqlToken::kWord && IsReservedWord(t->text));
  }

  // -------------------------------------------------------- statements

  std::optional<SqlStatement> Statement() {
    SqlStatement s;
    s.line = Line();
    if (IsWord("select")) {
      s.kind = SqlStatement::kSelect;
      s.select = Select(true);
      if (!s.select) return std::nullopt;
    } else if (Word("insert")) {
      if (!Insert(s)) return std::nullopt;
    } else if (Word("update")) {
      if (!Update(s)) return std::nullopt;
    } else if (Word("delete")) {
      s.kind = SqlStatement::kDelete;
      Word("from");
      if (!ObjectName(s.table)) return std::nullopt;
      if (Word("where") && !(s.condition = Condition())) return std::nullopt;
    } else if (Word("declare")) {
      if (!Declare(s)) return std::nullopt;
    } else if (Word("set")) {
      if (!Set(s)) return std::nullopt;
    } else if (Word("print")) {
      s.kind = SqlStatement::kPrint;
      SqlExprPtr value = Value();
      if (!value) return std::nullopt;
      s.args.push_back(value);
    } else if (Word("if")) {
      s.kind = SqlStatement::kIf;
      if (!(s.condition = Condition())) return std::nullopt;
      auto then = Statement();
      if (!then) return std::nullopt;
      s.body.push_back(std::move(*then));
      if (Word("else")) {
        auto otherwise = Statement();
        if (!otherwise) return std::nullopt;
        s.body.push_back(std::move(*otherwise));
      }
    } else if (Word("begin")) {
      s.kind = SqlStatement::kBlock;
      while (Skip(), !IsWord("end")) {
        if (!At()) return std::nullopt;
        auto inner = Statement();
        if (!inner) return std::nullopt;
        s.body.push_back(std::move(*inner));
      }
      Advance();
    } else if (Word("use")) {
      s.kind = SqlStatement::kUse;
      s.names.emplace_back();
      if (!Name(s.names[0])) return std::nullopt;
    } else if (IsWord("drop") && IsWord("database", 1)) {
      Advance(), Advance();
      s.kind = SqlStatement::kDropDatabase;
      s.names.emplace_back();
      if (!Name(s.names[0]) || !AtStatementEnd()) return std::nullopt;
    } else if (IsWord("create") && IsWord("database", 1)) {
      // Without file specifications only; the rules read those.
      Advance(), Advance();
      s.kind = SqlStatement::kCreateDatabase;
      s.names.emplace_back();
      if (!Name(s.names[0]) || !AtStatementEnd() || IsWord("on") || IsWord("collate") || IsWord("with")) return std::nullopt;
    } else if (Word("exec") || Word("execute")) {
      if (!Exec(s)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    return s;
  }

  bool Insert(SqlStatement& s) {
    s.kind = SqlStatement::kInsert;
    Word("into");
    if (!ObjectName(s.table)) return false;
    if (Symbol("(")) {
      do {
        std::string column;
        if (!Name(column)) return false;
        s.columns.push_back(column);
      } while (Symbol(","));
      if (!Symbol(")")) return false;
    }
    if (!Word("values")) return false;
    do {
      if (!Symbol("(")) return false;
      std::vector<SqlExprPtr> row;
      do {
        SqlExprPtr value = Value();
        if (!value) return false;
        row.push_back(value);
      } while (Symbol(","));
      if (!Symbol(")")) return false;
      s.values.push_back(std::move(row));
    } while (Symbol(","));
    return true;
  }

  bool Update(SqlStatement& s) {
    s.kind = SqlStatement::kUpdate;
    if (!ObjectName(s.table) || !Word("set")) return false;
    s.values.emplace_back();
    do {
      std::string column;
      if (!Name(column) || !Symbol("=")) return false;
      SqlExprPtr value = Value();
      if (!value) return false;
      s.columns.push_back(column);
      s.values[0].push_back(value);
    } while (Symbol(","));
    if (Word("where") && !(s.condition = Condition())) return false;
    return true;
  }

  bool IsNumber() const { return At() && At()->kind == SqlToken::kNumber; }

  // A type: a name with an optional length, (n), (max) or (p, s).
  bool Type(std::string& type) {
    if (!At() || At()->kind != SqlToken::kWord || IsReservedWord(At()->text)) return false;
    type = Lower(At()->text);
    Advance();
    if (!Symbol("(")) return true;
    // The length stays with the type ("nvarchar(260)", "nvarchar(max)"):
    // it is the width sqlcmd gives a column of it.
    if (Word("max")) return type += "(max)", Symbol(")");
    if (!IsNumber()) return false;
    type += "(" + At()->text;
    Advance();
    if (Symbol(",")) {
      if (!IsNumber()) return false;
      type += "," + At()->text;
      Advance();
    }
    type += ")";
    return Symbol(")");
  }

  bool Declare(SqlStatement& s) {
    s.kind = SqlStatement::kDeclare;
    do {
      const SqlToken* t = At();
      if (!t || t->kind != SqlToken::kVariable || t->text.rfind("@@", 0) == 0) return false;
      s.names.push_back(t->text);
      Advance();
      Word("as");
      std::string type;
      if (!Type(type)) return false;
      s.types.push_back(type);
      // An initial value (SQL Server 2008 on): null when none is given.
      SqlExprPtr initial;
      if (Symbol("=") && !(initial = Value())) return false;
      s.args.push_back(initial);
    } while (Symbol(","));
    return true;
  }

  bool Set(SqlStatement& s) {
    if (Word("nocount")) {
      s.kind = SqlStatement::kSetNocount;
      if (Word("on")) s.on = true;
      else if (!Word("off")) return false;
      return true;
    }
    const SqlToken* t = At();
    if (!t || t->kind != SqlToken::kVariable || t->text.rfind("@@", 0) == 0) return false;
    s.kind = SqlStatement::kSetVariable;
    s.names.push_back(t->text);
    Advance();
    if (!Symbol("=")) return false;
    SqlExprPtr value = Value();
    if (!value) return false;
    s.args.push_back(value);
    return true;
  }

  // EXEC ( ... ) takes string literals and variables joined by "+", nothing
  // else: a function call there is a syntax error in SQL Server.
  static bool LiteralsAndVariables(const SqlExpr& e) {
    if (e.kind == SqlExpr::kString || e.kind == SqlExpr::kVariable) return true;
    if (e.kind != SqlExpr::kArithmetic || e.text != "+") return false;
    for (const auto& arg : e.args)
      if (!arg || !LiteralsAndVariables(*arg)) return false;
    return true;
  }

  bool Exec(SqlStatement& s) {
    if (Symbol("(")) {
      s.kind = SqlStatement::kExecText;
      SqlExprPtr text = Value();
      if (!text || !LiteralsAndVariables(*text) || !Symbol(")")) return false;
      s.args.push_back(text);
      return true;
    }
    SqlName procedure;
    if (!ObjectName(procedure)) return false;
    if (IsMemberProcedure(procedure.parts.back())) {
      s.kind = SqlStatement::kExecProcedure;
      s.names.push_back(procedure.written);
      do {
        SqlExprPtr arg = Value();
        if (!arg) return false;
        s.args.push_back(arg);
      } while (Symbol(","));
      return AtStatementEnd();
    }
    if (!SameText(procedure.parts.back(), "xp_instance_regread")) return false;
    if (procedure.parts.size() > 1 && !SameText(procedure.parts.front(), "master")) return false;
    s.kind = SqlStatement::kRegRead;
    for (int k = 0; k < 3; ++k) {
      SqlExprPtr arg = Value();
      if (!arg || arg->kind != SqlExpr::kString || !Symbol(",")) return false;
      s.args.push_back(arg);
    }
    const SqlToken* t = At();
    if (!t || t->kind != SqlToken::kVariable) return false;
    s.names.push_back(t->text);
    Advance();
    return Word("output") || Word("out");
  }

  // A name of up to four parts; ".." leaves a part out.
  bool ObjectName(SqlName& name) {
    name = SqlName{};
    name.line = Line();
    std::string part;
    if (!Name(part)) return false;
    name.parts.push_back(part);
    while (IsSymbol(".")) {
      Advance();
      if (IsSymbol(".")) {
        name.parts.push_back("");
        continue;
      }
      if (!Name(part)) return false;
      name.parts.push_back(part);
    }
    if (name.parts.size() > 4) return false;
    for (size_t k = 0; k < name.parts.size(); ++k) name.written += (k ? "." : "") + name.parts[k];
    return true;
  }

  // ------------------------------------------------------------ SELECT

  std::shared_ptr<SqlSelect> Select(bool statement) {
    auto select = std::make_shared<SqlSelect>();
    select->line = Line();
    if (!Word("select")) return nullptr;
    if (Word("top")) {
      if (Symbol("(")) {
        select->top = Value();
        if (!select->top || !Symbol(")")) return nullptr;
      } else if (At() && At()->kind == SqlToken::kNumber) {
        select->top = Number();
      } else {
        return nullptr;
      }
    }
    do {
      SqlItem item;
      if (!Item(item, statement)) return nullptr;
      select->items.push_back(item);
    } while (Symbol(","));
    if (Word("from")) {
      SqlSource first;
      if (!Source(first)) return nullptr;
      select->sources.push_back(first);
      for (;;) {
        SqlSource joined;
        if (Symbol(",")) {
          if (!Source(joined)) return nullptr;
        } else if (IsWord("join") || (IsWord("inner") && IsWord("join", 1))) {
          Word("inner");
          Advance();
          if (!Source(joined) || !Word("on") || !(joined.on = Condition())) return nullptr;
        } else if (IsWord("left")) {
          Advance();
          Word("outer");
          if (!Word("join") || !Source(joined) || !Word("on") || !(joined.on = Condition())) return nullptr;
          joined.leftJoin = true;
        } else {
          break;
        }
        select->sources.push_back(joined);
      }
    }
    if (Word("where") && !(select->where = Condition())) return nullptr;
    if (IsWord("order") && IsWord("by", 1)) {
      Advance(), Advance();
      do {
        SqlOrder order;
        if (!(order.expr = Value())) return nullptr;
        if (Word("desc")) order.descending = true;
        else Word("asc");
        select->order.push_back(order);
      } while (Symbol(","));
    }
    return select;
  }

  bool Item(SqlItem& item, bool statement) {
    if (Symbol("*")) {
      item.star = true;
      return true;
    }
    if (IsName() && IsSymbol(".", 1) && IsSymbol("*", 2)) {
      item.star = true;
      item.starOf = At()->value;
      Advance(), Advance(), Advance();
      return true;
    }
    const SqlToken* t = At();
    if (statement && t && t->kind == SqlToken::kVariable && t->text.rfind("@@", 0) != 0 && IsSymbol("=", 1)) {
      item.variable = t->text;
      Advance(), Advance();
      return (item.expr = Value()) != nullptr;
    }
    if (!(item.expr = Value())) return false;
    if (Word("as")) {
      if (At() && At()->kind == SqlToken::kString) {
        item.alias = At()->value;
        Advance();
        return true;
      }
      return Name(item.alias);
    }
    if (IsName() || (At() && At()->kind == SqlToken::kString)) {
      item.alias = At()->value;
      Advance();
    }
    return true;
  }

  bool Source(SqlSource& source) {
    if (!ObjectName(source.table)) return false;
    if (Word("as")) return Name(source.alias);
    if (IsName()) Name(source.alias);
    return true;
  }

  // ------------------------------------------------------- expressions

  SqlExprPtr Make(SqlExpr::Kind kind, std::string text, int line) {
    auto e = std::make_shared<SqlExpr>();
    e->kind = kind;
    e->text = std::move(text);
    e->line = line;
    return e;
  }

  SqlExprPtr Number() {
    SqlExprPtr e = Make(SqlExpr::kNumber, At()->text, Line());
    Advance();
    return e;
  }

  SqlExprPtr Condition() {
    SqlExprPtr left = AndCondition();
    while (left && IsWord("or")) {
      Advance();
      SqlExprPtr right = AndCondition();
      if (!right) return nullptr;
      SqlExprPtr both = Make(SqlExpr::kOr, "or", left->line);
      both->args = {left, right};
      left = both;
    }
    return left;
  }

  SqlExprPtr AndCondition() {
    SqlExprPtr left = NotCondition();
    while (left && IsWord("and")) {
      Advance();
      SqlExprPtr right = NotCondition();
      if (!right) return nullptr;
      SqlExprPtr both = Make(SqlExpr::kAnd, "and", left->line);
      both->args = {left, right};
      left = both;
    }
    return left;
  }

  SqlExprPtr NotCondition() {
    if (IsWord("not")) {
      const int line = Line();
      Advance();
      SqlExprPtr inner = NotCondition();
      if (!inner) return nullptr;
      SqlExprPtr e = Make(SqlExpr::kNot, "not", line);
      e->args.push_back(inner);
      return e;
    }
    return Predicate();
  }

  SqlExprPtr Predicate() {
    const int line = Line();
    if (Word("exists")) {
      if (!Symbol("(")) return nullptr;
      SqlExprPtr e = Make(SqlExpr::kExists, "exists", line);
      if (!(e->select = Select(false)) || !Symbol(")")) return nullptr;
      return e;
    }
    if (IsSymbol("(") && !IsWord("select", 1)) {
      // A condition in brackets, or a value in brackets that a comparison follows.
      const size_t start = i_;
      Advance();
      SqlExprPtr inner = Condition();
      if (inner && Symbol(")")) return inner;
      i_ = start;
    }
    SqlExprPtr left = Value();
    if (!left) return nullptr;
    static const std::set<std::string> kComparisons = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
    const SqlToken* t = At();
    if (t && t->kind == SqlToken::kSymbol && kComparisons.count(t->text)) {
      SqlExprPtr e = Make(SqlExpr::kCompare, t->text, line);
      Advance();
      SqlExprPtr right = Value();
      if (!right) return nullptr;
      e->args = {left, right};
      return e;
    }
    if (Word("is")) {
      SqlExprPtr e = Make(SqlExpr::kIsNull, "is null", line);
      e->negated = Word("not");
      if (!Word("null")) return nullptr;
      e->args.push_back(left);
      return e;
    }
    const bool negated = Word("not");
    if (Word("like")) {
      SqlExprPtr e = Make(SqlExpr::kLike, "like", line);
      e->negated = negated;
      SqlExprPtr pattern = Value();
      if (!pattern) return nullptr;
      e->args = {left, pattern};
      return e;
    }
    if (Word("in")) {
      SqlExprPtr e = Make(SqlExpr::kIn, "in", line);
      e->negated = negated;
      e->args.push_back(left);
      if (!Symbol("(")) return nullptr;
      do {
        SqlExprPtr item = Value();
        if (!item) return nullptr;
        e->args.push_back(item);
      } while (Symbol(","));
      if (!Symbol(")")) return nullptr;
      return e;
    }
    return nullptr;  // a value alone is no condition
  }

  SqlExprPtr Value() {
    SqlExprPtr left = Term();
    while (left && (IsSymbol("+") || IsSymbol("-"))) {
      SqlExprPtr e = Make(SqlExpr::kArithmetic, At()->text, left->line);
      Advance();
      SqlExprPtr right = Term();
      if (!right) return nullptr;
      e->args = {left, right};
      left = e;
    }
    return left;
  }

  SqlExprPtr Term() {
    SqlExprPtr left = Factor();
    while (left && (IsSymbol("*") || IsSymbol("/") || IsSymbol("%"))) {
      SqlExprPtr e = Make(SqlExpr::kArithmetic, At()->text, left->line);
      Advance();
      SqlExprPtr right = Factor();
      if (!right) return nullptr;
      e->args = {left, right};
      left = e;
    }
    return left;
  }

  SqlExprPtr Factor() {
    if (IsSymbol("-") || IsSymbol("+")) {
      const bool minus = IsSymbol("-");
      const int line = Line();
      Advance();
      SqlExprPtr inner = Factor();
      if (!inner || !minus) return inner;
      SqlExprPtr e = Make(SqlExpr::kNegate, "-", line);
      e->args.push_back(inner);
      return e;
    }
    return Primary();
  }

  SqlExprPtr Primary() {
    const SqlToken* t = At();
    if (!t) return nullptr;
    const int line = t->line;
    switch (t->kind) {
      case SqlToken::kString: {
        SqlExprPtr e = Make(SqlExpr::kString, t->value, line);
        Advance();
        return e;
      }
      case SqlToken::kNumber:
        return Number();
      case SqlToken::kVariable: {
        const bool global = t->text.rfind("@@", 0) == 0;
        SqlExprPtr e = Make(global ? SqlExpr::kGlobal : SqlExpr::kVariable, Lower(t->text), line);
        Advance();
        return e;
      }
      case SqlToken::kSymbol: {
        if (!Symbol("(")) return nullptr;
        if (IsWord("select")) {
          SqlExprPtr e = Make(SqlExpr::kSubquery, "select", line);
          if (!(e->select = Select(false)) || !Symbol(")")) return nullptr;
          return e;
        }
        SqlExprPtr inner = Value();
        if (!inner || !Symbol(")")) return nullptr;
        return inner;
      }
      case SqlToken::kWord:
        if (IsSymbol("(", 1)) return Call();
        if (SameText(t->text, "null")) {
          Advance();
          return Make(SqlExpr::kNull, "null", line);
        }
        [[fallthrough]];
      case SqlToken::kQuotedName: {
        std::string first;
        if (!Name(first)) return nullptr;
        SqlExprPtr e = Make(SqlExpr::kColumn, first, line);
        while (IsSymbol(".") && IsName(1)) {
          Advance();
          e->qualifier += (e->qualifier.empty() ? "" : ".") + e->text;
          Name(e->text);
        }
        return e;
      }
    }
    return nullptr;
  }

  SqlExprPtr Call() {
    const int line = Line();
    const std::string name = Lower(At()->text);
    Advance(), Advance();  // the name and "("
    if (name == "count") {
      if (!Symbol("*") || !Symbol(")")) return nullptr;
      return Make(SqlExpr::kCountStar, "count", line);
    }
    SqlExprPtr e = Make(SqlExpr::kCall, name, line);
    if (name == "convert") {
      if (!Type(e->qualifier) || !Symbol(",")) return nullptr;
      SqlExprPtr value = Value();
      if (!value) return nullptr;
      e->args.push_back(value);
      if (Symbol(",")) {
        if (!IsNumber()) return nullptr;
        Advance();
      }
      return Symbol(")") ? e : nullptr;
    }
    const Function* f = FindFunction(name);
    if (!f) return nullptr;
    if (!IsSymbol(")")) {
      do {
        SqlExprPtr arg = Value();
        if (!arg) return nullptr;
        e->args.push_back(arg);
      } while (Symbol(","));
    }
    if (!Symbol(")") || e->args.size() < f->fewest || e->args.size() > f->most) return nullptr;
    return e;
  }

  const std::vector<SqlToken>& t_;
  size_t i_ = 0;
};

}  // namespace

std::optional<std::vector<SqlStatement>> ParseStatements(const std::vector<SqlToken>& tokens, size_t& furthest) {
  Parser parser(tokens);
  auto statements = parser.Batch();
  furthest = std::max(furthest, parser.furthest);
  return statements;
}

}  // namespace sim
