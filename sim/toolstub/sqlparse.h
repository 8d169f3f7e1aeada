// T-SQL statements as the played server reads them: a batch's tokens
// (sqltokens.h) turned into statements with their parts (the tables named,
// the columns and expressions selected, the conditions), so that a query is
// answered for what it asks. The reader knows a part of T-SQL: SELECT (TOP,
// joins, WHERE, ORDER BY, COUNT(*), scalar subqueries, variable
// assignment), INSERT ... VALUES, UPDATE, DELETE, DECLARE, SET, PRINT, IF,
// BEGIN ... END, USE, DROP DATABASE, CREATE DATABASE without files, EXEC of
// a text, of xp_instance_regread and of the procedures that make users and
// role members (their arguments expressions). A batch with anything else is no batch
// it reads, and the rules of sqlcmd_dbrules.cpp get their turn.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqltokens.h"

namespace sim {

struct SqlSelect;

struct SqlExpr {
  enum Kind {
    kString, kNumber, kNull,
    kColumn,      // text: the column; qualifier: the alias or table before it ("" when none)
    kVariable,    // text: @name
    kGlobal,      // text: @@name
    kCall,        // text: the function in lower case; args; for convert, qualifier holds the type
    kCountStar,
    kNegate,      // args[0]
    kArithmetic,  // text: + - * / %
    // conditions
    kCompare,     // text: = <> != < > <= >=
    kAnd, kOr, kNot,
    kLike,        // args: value, pattern; negated
    kIn,          // args: value, then the list; negated
    kIsNull,      // args[0]; negated: IS NOT NULL
    kExists,      // select
    kSubquery,    // a scalar subquery: select
  };
  Kind kind;
  std::string text;
  std::string qualifier;
  std::vector<std::shared_ptr<SqlExpr>> args;
  std::shared_ptr<SqlSelect> select;
  bool negated = false;
  int line = 1;
  // Where a column was found when the statement was bound: the table's
  // place among the statement's tables, and the column's place in it.
  int source = -1, column = -1;

  bool IsCondition() const { return kind >= kCompare && kind <= kExists; }
};
using SqlExprPtr = std::shared_ptr<SqlExpr>;

// An object's name of up to four parts (server.database.schema.object),
// unescaped, an empty part where ".." leaves one out.
struct SqlName {
  std::vector<std::string> parts;
  std::string written;  // as SQL Server names it in messages: the parts joined by "."
  int line = 1;
};

struct SqlSource {
  SqlName table;
  std::string alias;
  bool leftJoin = false;
  SqlExprPtr on;  // null for the first table
};

struct SqlItem {
  SqlExprPtr expr;          // null for *
  std::string alias;        // the result column's name given (AS)
  bool star = false;
  std::string starOf;       // t.*: the alias or table
  std::string variable;     // SELECT @v = expr
};

struct SqlOrder {
  SqlExprPtr expr;
  bool descending = false;
};

struct SqlSelect {
  SqlExprPtr top;
  std::vector<SqlItem> items;
  std::vector<SqlSource> sources;
  SqlExprPtr where;
  std::vector<SqlOrder> order;
  int line = 1;
};

struct SqlStatement {
  enum Kind {
    kSelect, kInsert, kUpdate, kDelete, kDeclare, kSetVariable, kSetNocount, kPrint, kIf, kBlock, kUse,
    kDropDatabase, kCreateDatabase, kRegRead, kExecText, kExecProcedure,
  };
  Kind kind;
  int line = 1;
  std::shared_ptr<SqlSelect> select;             // kSelect
  SqlName table;                                 // kInsert, kUpdate, kDelete
  std::vector<std::string> columns;              // kInsert: the column list; kUpdate: the columns set
  std::vector<std::vector<SqlExprPtr>> values;   // kInsert: the rows; kUpdate: values[0], one a column
  SqlExprPtr condition;                          // kUpdate, kDelete: WHERE; kIf: the condition
  std::vector<std::string> names;                // kDeclare, kSetVariable, kRegRead: variables; kUse and
                                                 // the database statements: the database;
                                                 // kExecProcedure: the procedure as written
  std::vector<std::string> types;                // kDeclare: each variable's type, in lower case
  std::vector<SqlExprPtr> args;                  // kPrint, kSetVariable, kExecText: args[0]; kRegRead: root, key, value;
                                                 // kDeclare: each variable's initial value or null;
                                                 // kExecProcedure: the arguments
  bool on = false;                               // kSetNocount
  std::vector<SqlStatement> body;                // kBlock: its statements; kIf: then, and else when given
};

// The statements of a batch; nothing when some part of it is none the
// reader knows. furthest: the token the reading got to, for the syntax
// error's place.
std::optional<std::vector<SqlStatement>> ParseStatements(const std::vector<SqlToken>& tokens, size_t& furthest);

}  // namespace sim
