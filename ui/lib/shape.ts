// The form of a command's answer, written as the backend's command list prints it
// (`vuzi-bridge --commands`, each command's "result"), and the TypeScript type it stands for.
// The contract test compares these values with the backend's, and contract.ts checks that
// each command's result type is exactly the type of its shape.

export type Shape =
  | { readonly type: "text" | "number" | "boolean" | "null" | "any" }
  | { readonly type: "enum"; readonly values: readonly string[] }
  | { readonly type: "list" | "map"; readonly item: Shape }
  | { readonly type: "tuple"; readonly items: readonly Shape[] }
  | { readonly type: "one_of"; readonly options: readonly Shape[] }
  | { readonly type: "object"; readonly members: readonly ShapeMember[] };

export interface ShapeMember {
  readonly key: string;
  readonly shape: Shape;
  /** May be left out; null is a separate choice of its shape. */
  readonly optional: boolean;
}

export const text = { type: "text" } as const;
export const number = { type: "number" } as const;
export const boolean = { type: "boolean" } as const;
export const nul = { type: "null" } as const;
export const any = { type: "any" } as const;
export const oneOfTexts = <const V extends readonly string[]>(...values: V) => ({ type: "enum", values }) as const;
export const list = <const S extends Shape>(item: S) => ({ type: "list", item }) as const;
/** An object with any keys, every value of one shape. */
export const map = <const S extends Shape>(item: S) => ({ type: "map", item }) as const;
export const tuple = <const I extends readonly Shape[]>(...items: I) => ({ type: "tuple", items }) as const;
export const oneOf = <const O extends readonly Shape[]>(...options: O) => ({ type: "one_of", options }) as const;
export const nullable = <const S extends Shape>(s: S) => oneOf(s, nul);
export const member = <const K extends string, const S extends Shape>(key: K, shape: S) => ({ key, shape, optional: false }) as const;
export const optionalMember = <const K extends string, const S extends Shape>(key: K, shape: S) => ({ key, shape, optional: true }) as const;
export const object = <const M extends readonly ShapeMember[]>(...members: M) => ({ type: "object", members }) as const;
/** An object whose member `key` names which kind of answer it is, then the others. */
export const tagged = <const K extends string, const V extends string, const M extends readonly ShapeMember[]>(key: K, value: V, ...rest: M) =>
  object(member(key, oneOfTexts(value)), ...rest);

type Flat<T> = { [K in keyof T]: T[K] };
type MemberTypes<M> = Flat<
  { [E in M as E extends { key: infer K extends string; optional: false } ? K : never]: E extends { shape: infer S } ? ShapeType<S> : never } & {
    [E in M as E extends { key: infer K extends string; optional: true } ? K : never]?: E extends { shape: infer S } ? ShapeType<S> : never;
  }
>;

/** The TypeScript type of the answers a shape accepts. */
export type ShapeType<S> = S extends { type: "text" }
  ? string
  : S extends { type: "number" }
    ? number
    : S extends { type: "boolean" }
      ? boolean
      : S extends { type: "null" }
        ? null
        : S extends { type: "any" }
          ? unknown
          : S extends { type: "enum"; values: readonly (infer V)[] }
            ? V
            : S extends { type: "list"; item: infer I }
              ? ShapeType<I>[]
              : S extends { type: "map"; item: infer I }
                ? Record<string, ShapeType<I>>
                : S extends { type: "tuple"; items: infer T }
                  ? { -readonly [K in keyof T]: ShapeType<T[K]> }
                  : S extends { type: "one_of"; options: readonly (infer O)[] }
                    ? ShapeType<O>
                    : S extends { type: "object"; members: readonly (infer M)[] }
                      ? MemberTypes<M>
                      : never;
