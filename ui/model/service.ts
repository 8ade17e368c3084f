// The workspace service's requests and answers, as the service itself declares them.
export type * from "../../service/src/api";
